/*
 * Turns an argument list into changes to typed variables, keeping one Flag object per long name.
 * formal_ owns the flags, while shorthands_ and actual_ hold plain pointers to them, so an entry
 * there must not outlive its owner. Parse sends dash arguments to the long or the short reader;
 * both end in setFlag, where the value object converts the text and markSet records a success.
 * Parse failures other than a help request go through failf, which prints message and usage before
 * the error returns to Parse, where the error mode decides the outcome. Flags must be defined
 * before parsing, because lookups see only what is registered.
 */
#include "flags/flagset.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "value/format.h"

namespace folio::flags {

namespace {

// A byte as a quoted character: 'c', or '\xNN' when it is not printable ASCII.
std::string quoteByte(unsigned char c) {
  // These two bytes get a backslash in front, so that the closing quote stays unambiguous.
  if (c == '\'' || c == '\\') return std::string("'\\") + static_cast<char>(c) + "'";
  if (c >= 0x20 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
  // The longest result, such as '\x07', has six characters plus the terminator.
  char buf[8];
  std::snprintf(buf, sizeof buf, "'\\x%02x'", c);
  return buf;
}

}  // namespace

FlagSet::FlagSet(std::string name, ErrorHandling errorHandling)
    : name_(std::move(name)), errorHandling_(errorHandling) {}

void FlagSet::Init(std::string name, ErrorHandling errorHandling) {
  name_ = std::move(name);
  errorHandling_ = errorHandling;
}

std::ostream& FlagSet::out() const { return output_ ? *output_ : std::cerr; }

void FlagSet::VarP(std::shared_ptr<FlagValue> value, std::string_view name,
                   std::string_view shorthand, std::string_view usage) {
  if (!value) throw FatalError(name_ + " flag without a value: " + std::string(name));
  Flag flag;
  flag.Name = name;
  flag.Shorthand = shorthand;
  flag.Usage = usage;
  // Must be read before the value is moved away below; define has already stored the default in
  // the variable, so this text is the default.
  flag.DefValue = value->String();
  flag.Value = std::move(value);
  AddFlag(std::move(flag));
}

void FlagSet::AddFlag(Flag flag) {
  if (!flag.Value) throw FatalError(name_ + " flag without a value: " + flag.Name);
  if (formal_.count(flag.Name)) {
    std::string msg = name_ + " flag redefined: " + flag.Name;
    out() << msg << "\n";
    throw FatalError(msg);
  }
  // The flag lives on the heap so that its address stays fixed when the map grows or the set is
  // moved; the other two maps and callers of Lookup rely on that.
  auto owned = std::make_unique<Flag>(std::move(flag));
  Flag* f = owned.get();
  formal_.emplace(f->Name, std::move(owned));
  if (f->Shorthand.empty()) return;
  if (f->Shorthand.size() > 1) {
    out() << name_ << " shorthand more than ASCII character: " << f->Shorthand << "\n";
    throw FatalError("shorthand is more than one character");
  }
  // parseShortArg makes the same unsigned conversion, so bytes above 0x7f are found under the same
  // key.
  unsigned char c = static_cast<unsigned char>(f->Shorthand[0]);
  if (auto used = shorthands_.find(c); used != shorthands_.end()) {
    out() << name_ << " shorthand reused: " << quoteByte(c) << " for " << f->Name
          << " already used for " << used->second->Name << "\n";
    throw FatalError("shorthand redefinition");
  }
  shorthands_.emplace(c, f);
}

Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = formal_.find(std::string(name));
  return it == formal_.end() ? nullptr : it->second.get();
}

void FlagSet::markSet(Flag& flag) {
  // Keyed by name, so a flag set twice still counts once in NFlag.
  actual_[flag.Name] = &flag;
  flag.Changed = true;
}

Error FlagSet::noSuchFlag(std::string_view name) {
  return Error(value::Sprintf("no such flag -%v", name));
}

Error FlagSet::wrongType(const Flag& flag) {
  return Error(value::Sprintf("flag --%s is of type %s", flag.Name,
                              flag.Value ? flag.Value->Type() : std::string("<nil>")));
}

Error FlagSet::Set(std::string_view name, std::string_view text) {
  Flag* flag = Lookup(name);
  if (!flag) return noSuchFlag(name);
  // On an error the variable may already have changed (a number out of range stores the limit),
  // but the flag is not marked as set.
  if (Error err = flag->Value->Set(text)) return err;
  markSet(*flag);
  return {};
}

void FlagSet::VisitAll(const std::function<void(Flag&)>& fn) const {
  for (const auto& [name, flag] : formal_) fn(*flag);
}

void FlagSet::Visit(const std::function<void(Flag&)>& fn) const {
  for (const auto& [name, flag] : actual_) fn(*flag);
}

std::string FlagSet::Arg(int64_t i) const {
  if (i < 0 || i >= NArg()) return "";
  return args_[static_cast<size_t>(i)];
}

std::string FlagSet::FlagUsages() const {
  std::string out;
  VisitAll([&](Flag& f) {
    // Both forms are six characters wide for a one-byte shorthand, so the long names line up.
    out += f.Shorthand.empty() ? "      " : "  -" + f.Shorthand + ", ";
    out += "--" + f.Name + "=";
    out += IsStringKind(*f.Value) ? value::Quote(f.DefValue) : f.DefValue;
    out += ": " + f.Usage + "\n";
  });
  return out;
}

void FlagSet::PrintDefaults() { out() << FlagUsages(); }

void FlagSet::usage() {
  // CommandLine uses the namespace-level callback and ignores its own Usage member. The bare name
  // means the member here, hence the qualified one.
  if (this == &CommandLine) {
    if (flags::Usage) flags::Usage();
  } else if (Usage) {
    Usage();
  } else {
    out() << "Usage of " << name_ << ":\n";
    PrintDefaults();
  }
}

Error FlagSet::failf(const std::string& message) {
  out() << message << "\n";
  usage();
  return Error(message);
}

// text is the value alone and arg the whole argument it came from, so a bad count in "-vc3x" is
// reported as "3x" for -vc3x.
Error FlagSet::setFlag(Flag& flag, std::string_view text, std::string_view arg) {
  if (Error err = flag.Value->Set(text)) {
    return failf(value::Sprintf("invalid argument %q for %s: %v", text, arg, err));
  }
  markSet(flag);
  return {};
}

Error FlagSet::Parse(const std::vector<std::string>& arguments) {
  // A caller may pass Args() back in; without this copy, clearing args_ below would empty the
  // input too.
  if (&arguments == &args_) return Parse(std::vector<std::string>(arguments));
  // Set before reading, so Parsed() is true even after a failure. Flags set by an earlier Parse
  // stay set; only args_ starts afresh.
  parsed_ = true;
  args_.clear();
  Error err = parseArgs(arguments);
  if (!err) return {};
  switch (errorHandling_) {
    case ErrorExit:
      // _Exit runs no destructors or exit handlers and need not flush buffers, so the messages are
      // pushed out by hand first.
      out().flush();
      std::cout.flush();
      std::cerr.flush();
      std::fflush(nullptr);
      std::_Exit(2);
    case ErrorRaise: throw FatalError(err.message());
    case ErrorReturn: break;
  }
  return err;
}

Error FlagSet::parseArgs(const Args_& arguments) {
  Error last;
  size_t next = 0;
  while (next < arguments.size()) {
    const std::string& arg = arguments[next++];
    // A lone "-" counts as an ordinary argument, and past this test arg[1] exists.
    if (arg.size() < 2 || arg[0] != '-') {
      if (interspersed_) {
        args_.push_back(arg);
        continue;
      }
      // next already points past arg, so next - 1 keeps arg itself as the first of the remaining
      // arguments.
      args_.insert(args_.end(), arguments.begin() + static_cast<std::ptrdiff_t>(next - 1),
                   arguments.end());
      return {};
    }
    if (arg[1] == '-') {
      last = parseLongArg(arg, arguments, next);
    } else {
      last = parseShortArg(arg, arguments, next);
    }
  }
  return last;
}

Error FlagSet::parseLongArg(const std::string& arg, const Args_& rest, size_t& next) {
  if (arg.size() == 2) {
    // After a bare "--" the rest is copied unread, without the "--" itself; moving next to the end
    // stops the loop in parseArgs.
    args_.insert(args_.end(), rest.begin() + static_cast<std::ptrdiff_t>(next), rest.end());
    next = rest.size();
    return {};
  }
  std::string_view name = std::string_view(arg).substr(2);
  // name has at least one character here, because the bare "--" was handled above.
  if (name[0] == '-' || name[0] == '=') return failf("bad flag syntax: " + arg);
  size_t eq = name.find('=');
  // Without "=", eq is npos and substr takes the whole name.
  std::string_view flagName = name.substr(0, eq);
  Flag* flag = Lookup(flagName);
  if (!flag) {
    if (flagName == "help") {
      usage();
      return ErrHelp;
    }
    return failf("unknown flag: --" + std::string(flagName));
  }
  if (eq == std::string_view::npos) {
    // A bool never takes the following argument: "--verbose false" sets true and leaves "false" as
    // an ordinary argument.
    if (IsBoolKind(*flag->Value)) return setFlag(*flag, "true", arg);
    return failf("flag needs an argument: " + arg);
  }
  return setFlag(*flag, name.substr(eq + 1), arg);
}

// Walks the bytes after the dash. Bool flags are set one by one until a flag that needs a value
// takes the rest or the next argument: "-vc3" sets v to true and c to "3".
Error FlagSet::parseShortArg(const std::string& arg, const Args_& rest, size_t& next) {
  std::string_view shorthands = std::string_view(arg).substr(1);
  for (size_t i = 0; i < shorthands.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(shorthands[i]);
    auto it = shorthands_.find(c);
    if (it == shorthands_.end()) {
      if (c == 'h') {
        usage();
        return ErrHelp;
      }
      Error err =
          failf("unknown shorthand flag: " + quoteByte(c) + " in -" + std::string(shorthands));
      // The next argument is taken to be this unknown flag's value and is skipped.
      if (next < rest.size()) ++next;
      return err;
    }
    Flag& flag = *it->second;
    if (IsBoolKind(*flag.Value)) {
      if (Error err = setFlag(flag, "true", arg)) return err;
      continue;
    }
    if (i + 1 < shorthands.size()) return setFlag(flag, shorthands.substr(i + 1), arg);
    // The following argument is taken as it stands, even with a leading dash, so "-c -5" gives c
    // the text "-5".
    if (next >= rest.size()) {
      return failf("flag needs an argument: " + quoteByte(c) + " in -" + std::string(shorthands));
    }
    if (Error err = setFlag(flag, rest[next], arg)) return err;
    ++next;
    return {};
  }
  return {};
}

FlagSet CommandLine(program_invocation_name ? program_invocation_name : "", ErrorExit);

std::function<void()> Usage = [] {
  std::cerr << "Usage of " << (program_invocation_name ? program_invocation_name : "") << ":\n";
  CommandLine.PrintDefaults();
};

void PrintDefaults() { CommandLine.PrintDefaults(); }

}  // namespace folio::flags
