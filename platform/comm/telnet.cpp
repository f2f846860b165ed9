// Telnet negotiation after the rules of RFC 1143 in short: a request for the
// state an option is in already is not answered, an answer to our own request is
// not answered again, and a refusal is sent once per option.
#include "platform/comm/telnet.h"

namespace comm::impl::telnet {

bool Link::Supported(bool ours, uint8_t option) const {
  if (option == kBinary || option == kSga) return true;
  return ours && option == kComPort;   // the server's side of it is no client's business
}

void Link::Reply(uint8_t verb, uint8_t option, std::string* out) {
  if (out->size() >= kMaxReplies) {
    ++ignored_;
    return;
  }
  const char bytes[] = {char(IAC), char(verb), char(option)};
  out->append(bytes, 3);
}

void Link::Start(bool comPort, std::string* out) {
  for (uint8_t option : {kBinary, kSga}) {
    usAsked_[option] = himAsked_[option] = true;
    Reply(WILL, option, out);
    Reply(DO, option, out);
  }
  if (comPort) {
    usAsked_[kComPort] = true;
    Reply(WILL, kComPort, out);
  }
}

void Link::Negotiate(uint8_t verb, uint8_t option, std::string* out) {
  const bool ours = verb == DO || verb == DONT;   // about our side of the option
  const bool enable = verb == DO || verb == WILL;
  bool* on = ours ? us_ : him_;
  bool* asked = ours ? usAsked_ : himAsked_;
  bool* refused = ours ? usRefused_ : himRefused_;
  if (enable) {
    if (!Supported(ours, option)) {
      if (!refused[option])
        Reply(ours ? WONT : DONT, option, out);
      else
        ++ignored_;
      refused[option] = true;
      return;
    }
    if (on[option]) return;
    on[option] = true;
    if (!asked[option]) Reply(ours ? WILL : DO, option, out);
    asked[option] = false;
    if (ours && option == kComPort && listener_) listener_->ComPortAgreed();
    return;
  }
  if (option == kBinary) (ours ? binaryOutRefused_ : binaryInRefused_) = true;
  if (ours && option == kComPort) comPortRefused_ = true;
  if (!on[option] && !asked[option]) return;
  const bool wasOn = on[option];
  on[option] = false;
  asked[option] = false;
  if (wasOn) Reply(ours ? WONT : DONT, option, out);
}

void Link::Subnegotiation() {
  if (subTooLong_ || sub_.size() < 2 || uint8_t(sub_[0]) != kComPort) {
    ++ignored_;
    return;
  }
  const uint8_t command = uint8_t(sub_[1]);
  const size_t n = sub_.size() - 2;
  const uint8_t value = n > 0 ? uint8_t(sub_[2]) : 0;
  if (!listener_ || command < kServer) return;
  switch (command - kServer) {
    case kNotifyModemState:
      if (n >= 1) listener_->ModemState(value);
      break;
    case kNotifyLineState:
      if (n >= 1) listener_->LineState(value);
      break;
    case kFlowSuspend:
      listener_->FlowSuspended(true);
      break;
    case kFlowResume:
      listener_->FlowSuspended(false);
      break;
    default:
      break;   // the echoes of our settings: informative only
  }
}

size_t Link::Decode(uint8_t* buf, size_t n, std::string* out) {
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = buf[i];
    switch (state_) {
      case State::Cr:
        state_ = State::Data;
        if (c == 0) continue;   // CR NUL stands for CR
        [[fallthrough]];
      case State::Data:
        if (c == IAC) {
          state_ = State::Iac;
        } else {
          buf[kept++] = c;
          if (c == '\r' && binaryInRefused_) state_ = State::Cr;
        }
        break;
      case State::Iac:
        state_ = State::Data;
        if (c == IAC) {
          buf[kept++] = IAC;
        } else if (c >= WILL) {
          verb_ = c;
          state_ = State::Option;
        } else if (c == SB) {
          sub_.clear();
          subTooLong_ = false;
          state_ = State::Sub;
        }
        break;   // NOP, DM, GA, a stray SE ...: nothing for the line
      case State::Option:
        state_ = State::Data;
        Negotiate(verb_, c, out);
        break;
      case State::Sub:
        if (c == IAC) {
          state_ = State::SubIac;
        } else if (sub_.size() < kMaxSubnegotiation) {
          sub_.push_back(char(c));
        } else {
          subTooLong_ = true;
        }
        break;
      case State::SubIac:
        if (c == IAC) {
          state_ = State::Sub;
          if (sub_.size() < kMaxSubnegotiation)
            sub_.push_back(char(IAC));
          else
            subTooLong_ = true;
        } else if (c == SE) {
          state_ = State::Data;
          Subnegotiation();
        } else {
          // IAC and a command inside a subnegotiation: it never ends properly;
          // drop it and take the command as it stands.
          ++ignored_;
          state_ = State::Iac;
          --i;
        }
        break;
    }
  }
  return kept;
}

void Link::Encode(const uint8_t* data, size_t n, std::string* out) const {
  const size_t start = out->size();
  out->resize(start + EncodedMax(n));
  char* w = out->data() + start;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = data[i];
    *w++ = char(c);
    if (c == IAC)
      *w++ = char(IAC);
    else if (c == '\r' && binaryOutRefused_)
      *w++ = 0;
  }
  out->resize(size_t(w - out->data()));
}

void Link::Command(uint8_t command, const uint8_t* value, size_t n, std::string* out) {
  const char head[] = {char(IAC), char(SB), char(kComPort), char(command)};
  out->append(head, 4);
  for (size_t i = 0; i < n; ++i) {
    out->push_back(char(value[i]));
    if (value[i] == IAC) out->push_back(char(IAC));
  }
  out->push_back(char(IAC));
  out->push_back(char(SE));
}

}   // namespace comm::impl::telnet
