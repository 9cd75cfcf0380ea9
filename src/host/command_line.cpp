// The command line read by glibc's getopt_long, so that options stand
// anywhere among the arguments as with every GNU tool, and no option's text
// can end up in the path a run works on.
#include <getopt.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/process.h"

namespace {

// getopt_long's code for an option without a letter of its own: above every
// byte, so that no letter can be taken for it.
constexpr int kFirstLongCode = 256;

int CodeOf(const OptionSpec& spec, std::size_t index) {
  return spec.letter != 0 ? static_cast<unsigned char>(spec.letter) : kFirstLongCode + static_cast<int>(index);
}

int IndexOfCode(std::span<const OptionSpec> options, int code) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (CodeOf(options[i], i) == code) return static_cast<int>(i);
  }
  return -1;
}

int HasArgument(OptionSpec::Value value) {
  switch (value) {
    case OptionSpec::Value::None:
      break;
    case OptionSpec::Value::AfterEquals:
      return optional_argument;
    case OptionSpec::Value::Required:
      return required_argument;
  }
  return no_argument;
}

// getopt_long reports an unknown and an ambiguous long option alike.
bool IsAmbiguous(std::span<const OptionSpec> options, std::string_view argument) {
  std::string_view name = argument.substr(2);
  name = name.substr(0, name.find('='));
  int starts = 0;
  for (const OptionSpec& spec : options) {
    if (std::string_view(spec.name).substr(0, name.size()) == name) ++starts;
  }
  return starts > 1;
}

}  // namespace

std::vector<CommandLineItem> ReadCommandLine(const std::vector<std::string>& arguments,
                                             std::span<const OptionSpec> options) {
  // "-" first: every operand is handed back in its place (so that the
  // caller knows what stood before an option), whatever POSIXLY_CORRECT
  // says; ":" next: a missing value is told apart from an unknown option.
  std::string letters = "-:";
  std::vector<option> table;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionSpec& spec = options[i];
    if (spec.letter != 0) {
      letters += spec.letter;
      if (spec.value == OptionSpec::Value::Required) letters += ':';
      if (spec.value == OptionSpec::Value::AfterEquals) letters += "::";
    }
    table.push_back({spec.name, HasArgument(spec.value), nullptr, CodeOf(spec, i)});
  }
  table.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.emplace_back("purvek");
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  std::vector<CommandLineItem> items;
  // The program's own words say what is wrong, not getopt's.
  opterr = 0;
  optind = 0;  // starts getopt afresh, also for a second command line
  for (;;) {
    // The argument getopt reads next, or goes on reading (a group of letters).
    const int current = optind == 0 ? 1 : optind;
    const int code = getopt_long(argc, argv.data(), letters.c_str(), table.data(), nullptr);
    if (code == -1) break;
    CommandLineItem item;
    item.argument = current < argc ? storage[static_cast<std::size_t>(current)] : std::string();
    item.text = item.argument;
    const bool isLong = item.argument.rfind("--", 0) == 0;
    if (code == 1) {
      item.value = optarg;
      // Every argument before "--" that begins with "-" is an option.
      if (item.value == "-") {
        item.kind = CommandLineItem::Kind::Unknown;
      } else {
        item.kind = CommandLineItem::Kind::Operand;
      }
    } else if (code == '?' || code == ':') {
      item.option = optopt != 0 ? IndexOfCode(options, optopt) : -1;
      // A letter after known ones stands for itself ("-x" of "-nx"); an
      // argument that begins with an unknown letter is named whole ("-cfg").
      if (!isLong && (item.argument.size() < 2 || item.argument[1] != static_cast<char>(optopt))) {
        item.text = std::string("-") + static_cast<char>(optopt);
      }
      if (code == ':') {
        item.kind = CommandLineItem::Kind::NeedsValue;
      } else if (isLong && optopt != 0) {
        item.kind = CommandLineItem::Kind::TakesNoValue;
      } else if (isLong && IsAmbiguous(options, item.argument)) {
        item.kind = CommandLineItem::Kind::Ambiguous;
      } else {
        item.kind = CommandLineItem::Kind::Unknown;
        item.option = -1;
      }
    } else {
      item.kind = CommandLineItem::Kind::Option;
      item.option = IndexOfCode(options, code);
      if (!isLong) item.text = std::string("-") + static_cast<char>(code);
      item.hasValue = optarg != nullptr;
      if (optarg != nullptr) item.value = optarg;
    }
    items.push_back(std::move(item));
  }
  // After "--": the rest, whatever it begins with.
  for (int i = optind; i < argc; ++i) {
    CommandLineItem item;
    item.value = storage[static_cast<std::size_t>(i)];
    item.argument = item.value;
    items.push_back(std::move(item));
  }
  return items;
}
