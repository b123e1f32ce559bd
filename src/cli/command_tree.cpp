/*
 * Reads the CLI11 tree that CommandLine built back into plain CommandSpec records.
 * DescribeCommands starts a depth-first walk at the root, and each command's record is pushed
 * before the records of its subcommands. Named options become OptionSpec and positionals
 * ArgumentSpec. A value's completion comes from the hint registered with Completes, otherwise from
 * its type name.
 */
#include "cli/command_tree.h"

#include <CLI/CLI.hpp>

namespace ostrel::cli {
namespace {

// What a type name says by itself: "home|test" lists its words, "FILE.json" files of that
// kind, "FILE" and "PATH" any file.
ValueHint FromTypeName(const std::string& typeName, const std::string& name) {
  ValueHint hint;
  if (typeName.find('|') != std::string::npos) {
    std::size_t from = 0;
    // Splits on each bar: "home|test" gives the words "home" and "test", the last one added after
    // the loop.
    for (std::size_t bar; (bar = typeName.find('|', from)) != std::string::npos; from = bar + 1) {
      hint.words.push_back(typeName.substr(from, bar - from));
    }
    hint.words.push_back(typeName.substr(from));
  } else if (typeName.starts_with("FILE.")) {
    // substr(4) keeps the dot: "FILE.json" gives the glob "*.json".
    hint.files = "*" + typeName.substr(4);
  } else if (typeName == "FILE" || typeName == "PATH" || (typeName.empty() && name == "FILE")) {
    hint.files = "*";
  }
  return hint;
}

void Describe(const CommandLine& line, const CLI::App& app, const std::string& path,
              std::vector<CommandSpec>& out) {
  CommandSpec spec;
  spec.path = path;
  spec.summary = app.get_description();
  spec.inheritsOptions = app.get_fallthrough();
  // A filter that accepts every child lists all subcommands, not only those that were parsed.
  const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
  for (const CLI::App* sub : commands) spec.subcommands.push_back(sub->get_name());
  for (const CLI::Option* option : app.get_options()) {
    const ValueHint* hint = line.HintFor(option);
    if (option->nonpositional()) {
      OptionSpec o;
      for (const std::string& s : option->get_snames()) o.names.push_back("-" + s);
      for (const std::string& l : option->get_lnames()) o.names.push_back("--" + l);
      // A flag expects no items, so its type name stays empty and it gets an empty hint unless
      // Completes gave one.
      o.takesValue = option->get_items_expected_max() > 0;
      if (o.takesValue) o.typeName = option->get_type_name();
      o.value = hint != nullptr ? *hint : FromTypeName(o.typeName, "");
      spec.options.push_back(std::move(o));
    } else {
      ArgumentSpec a;
      a.name = option->get_name();
      // An argument that takes more than one value is marked as repeating, which completion
      // applies to the last argument.
      a.repeats = option->get_expected_max() > 1;
      a.value = hint != nullptr ? *hint : FromTypeName(option->get_type_name(), a.name);
      spec.arguments.push_back(std::move(a));
    }
  }
  out.push_back(std::move(spec));
  for (const CLI::App* sub : commands) {
    // Paths are built from the root down, so the top level gets "firmware" and its child "firmware
    // update".
    Describe(line, *sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), out);
  }
}

}  // namespace

std::vector<CommandSpec> DescribeCommands(const CommandLine& line) {
  std::vector<CommandSpec> out;
  Describe(line, line.Root(), "", out);
  return out;
}

}  // namespace ostrel::cli
