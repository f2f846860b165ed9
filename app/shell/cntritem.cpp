#include "app/shell/cntritem.h"

CTermCntrItem::CTermCntrItem(CTermDoc* doc) : m_pDoc(doc) {}

CTermCntrItem::~CTermCntrItem() = default;
