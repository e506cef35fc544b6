// A set of command-line flags: long names (--name=value), one-byte shorthands (-x, -xyz, -xvalue),
// typed values (flags/value.h), parsing of an argument list and a usage listing.
//
//   folio::flags::FlagSet fs("site", folio::flags::ErrorReturn);
//   bool* verbose = fs.BoolP("verbose", "v", false, "say more");
//   int64_t* count = fs.IntP("count", "c", 1, "how many");
//   folio::value::Error err = fs.Parse({"-vc3", "file"});  // *verbose, *count == 3, Args()
//   {"file"}
//
// Parse errors are written with the usage listing to the set's output (standard error unless
// SetOutput changed it); the error mode decides what Parse then does: return the error, end the
// process with status 2, or throw it as a FatalError. Defining a flag twice, a shorthand of more
// than one byte, or a shorthand twice is a programming error: the message is written to the output
// and thrown as a FatalError; so is a flag without a value object. A set is used from one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "flags/value.h"

namespace folio::flags {

// A fatal programming error, or a parse error of a set in ErrorRaise mode.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Flag {
  std::string Name;       // used as --Name
  std::string Shorthand;  // empty, or one byte used as -c
  std::string Usage;
  std::shared_ptr<FlagValue> Value;
  std::string DefValue;  // the value's text when the flag was defined
  bool Changed = false;  // set by parsing or FlagSet::Set

  // The value's variable when it is of type T, else null (see FlagValue::as).
  template <class T> const T* as() const { return Value ? Value->template as<T>() : nullptr; }
};

enum ErrorHandling : int64_t { ErrorReturn = 0, ErrorExit = 1, ErrorRaise = 2 };

// The error of "-h" or "--help" when the set defines no such flag.
inline const Error ErrHelp{"optkit: help requested"};

class FlagSet {
 public:
  FlagSet(std::string name, ErrorHandling errorHandling);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;
  // The flags move with the set; pointers to them (Lookup) stay valid.
  FlagSet(FlagSet&&) = default;
  FlagSet& operator=(FlagSet&&) = default;

  // Called by usage() in place of the default listing when set.
  std::function<void()> Usage;

  void Init(std::string name, ErrorHandling errorHandling);
  void SetInterspersed(bool interspersed) { interspersed_ = interspersed; }
  // Messages and usage go here; null means standard error.
  void SetOutput(std::ostream* output) { output_ = output; }

  // Defines a flag whose DefValue is the value's current text.
  void VarP(std::shared_ptr<FlagValue> value, std::string_view name, std::string_view shorthand,
            std::string_view usage);
  void Var(std::shared_ptr<FlagValue> value, std::string_view name, std::string_view usage) {
    VarP(std::move(value), name, "", usage);
  }
  void AddFlag(Flag flag);

  // The four definers of every kind: Int(name, default, usage) and IntP(name, shorthand, default,
  // usage) return a variable owned by the set; IntVar(variable, name, default, usage) and
  // IntVarP(variable, name, shorthand, default, usage) bind the caller's variable.
#define FOLIO_FLAG_DEFINERS(K)                                                                     \
  kinds::K::Var* K(std::string_view name, const kinds::K::Var& def, std::string_view usage) {      \
    return define<kinds::K>(nullptr, name, "", def, usage);                                        \
  }                                                                                                \
  kinds::K::Var* K##P(std::string_view name, std::string_view shorthand, const kinds::K::Var& def, \
                      std::string_view usage) {                                                    \
    return define<kinds::K>(nullptr, name, shorthand, def, usage);                                 \
  }                                                                                                \
  void K##Var(kinds::K::Var* variable, std::string_view name, const kinds::K::Var& def,            \
              std::string_view usage) {                                                            \
    define<kinds::K>(variable, name, "", def, usage);                                              \
  }                                                                                                \
  void K##VarP(kinds::K::Var* variable, std::string_view name, std::string_view shorthand,         \
               const kinds::K::Var& def, std::string_view usage) {                                 \
    define<kinds::K>(variable, name, shorthand, def, usage);                                       \
  }
  FOLIO_FLAG_KINDS(FOLIO_FLAG_DEFINERS)
#undef FOLIO_FLAG_DEFINERS

  // The defined flag of that long name, or null.
  Flag* Lookup(std::string_view name) const;
  // The current value of a defined flag whose variable is of type T: "no such flag -<name>" for
  // an unknown name, "flag --<name> is of type <type>" when T is not its variable's type.
  //   value::Result<int64_t> port = fs.Get<int64_t>("port");
  template <class T> value::Result<T> Get(std::string_view name) const {
    const Flag* flag = Lookup(name);
    if (!flag) return noSuchFlag(name);
    if (const T* v = flag->as<T>()) return *v;
    return wrongType(*flag);
  }
  // Sets a defined flag as parsing would: "no such flag -<name>" for an unknown name, else the
  // value's own error.
  Error Set(std::string_view name, std::string_view text);
  bool HasFlags() const { return !formal_.empty(); }
  // The number of flags set so far.
  int64_t NFlag() const { return static_cast<int64_t>(actual_.size()); }
  // Every defined flag (VisitAll) or every flag set so far (Visit), by name in byte order.
  void VisitAll(const std::function<void(Flag&)>& fn) const;
  void Visit(const std::function<void(Flag&)>& fn) const;

  Error Parse(const std::vector<std::string>& arguments);
  bool Parsed() const { return parsed_; }
  // The non-flag arguments of the last Parse.
  const std::vector<std::string>& Args() const { return args_; }
  int64_t NArg() const { return static_cast<int64_t>(args_.size()); }
  // The argument at i, or "" when i is out of range.
  std::string Arg(int64_t i) const;

  // One line per defined flag: "  -v, --verbose=false: say more" (six blanks in place of the
  // shorthand when there is none; a string kind's default in double quotes).
  std::string FlagUsages() const;
  void PrintDefaults();

  const std::string& name() const { return name_; }

 private:
  using Args_ = std::vector<std::string>;
  template <class K>
  typename K::Var* define(typename K::Var* variable, std::string_view name,
                          std::string_view shorthand, const typename K::Var& def,
                          std::string_view usage) {
    auto v = std::make_shared<KindValue<K>>(variable);
    *v->variable() = def;
    typename K::Var* var = v->variable();
    VarP(std::move(v), name, shorthand, usage);
    return var;
  }

  static Error noSuchFlag(std::string_view name);
  static Error wrongType(const Flag& flag);
  std::ostream& out() const;
  void usage();
  Error failf(const std::string& message);
  Error setFlag(Flag& flag, std::string_view text, std::string_view arg);
  Error parseArgs(const Args_& arguments);
  Error parseLongArg(const std::string& arg, const Args_& rest, size_t& next);
  Error parseShortArg(const std::string& arg, const Args_& rest, size_t& next);
  void markSet(Flag& flag);

  std::string name_;
  bool parsed_ = false;
  std::map<std::string, Flag*> actual_;
  std::map<std::string, std::unique_ptr<Flag>> formal_;
  std::map<unsigned char, Flag*> shorthands_;
  std::vector<std::string> args_;
  ErrorHandling errorHandling_;
  std::ostream* output_ = nullptr;
  bool interspersed_ = true;
};

// The program-wide set, named after the invocation path, in ErrorExit mode; and the program-wide
// usage callback it uses: "Usage of <path>:" on standard error, then its listing.
extern FlagSet CommandLine;
extern std::function<void()> Usage;
// The listing of CommandLine.
void PrintDefaults();

}  // namespace folio::flags
