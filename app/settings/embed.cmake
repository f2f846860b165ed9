# Writes the file IN as a C++ string constant into OUT.
file(READ ${IN} text HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" text "${text}")
file(WRITE ${OUT} "// Generated from settings.ini.\n#pragma once\ninline constexpr const char kDefaultSettingsText[] = \"${text}\";\n")
