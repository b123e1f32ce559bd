#include "cli/completion.h"

#include <sstream>
#include <utility>

namespace ostrel::cli {
namespace {

// Both scripts carry the same tables, keyed by the command's path from "ostrel" ("ostrel
// firmware update"), an option ("ostrel firmware update|--wait") or an argument by its place
// ("ostrel firmware check|#0"):
//   subs      the commands of a group          opts      every option of a command
//   takes     the options that take a value    inherits  commands that take their parent's options
//   nargs     how many arguments a command takes, repeats  its last one repeats
//   choices   the words a value takes          files     the glob of files a value takes
//   prefixed  "socket:=*": after the prefix, files matching the glob
struct Table {
  const char* name;
  std::vector<std::pair<std::string, std::string>> rows;
};

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::vector<Table> Tables(const std::vector<CommandSpec>& commands) {
  Table subs{"subs", {}}, opts{"opts", {}}, takes{"takes", {}}, inherits{"inherits", {}},
      nargs{"nargs", {}}, repeats{"repeats", {}}, choices{"choices", {}}, files{"files", {}},
      prefixed{"prefixed", {}};
  const auto values = [&](const std::string& key, const ValueHint& hint) {
    if (!hint.words.empty()) choices.rows.emplace_back(key, Join(hint.words));
    if (!hint.files.empty()) files.rows.emplace_back(key, hint.files);
    std::vector<std::string> pairs;
    for (const auto& [prefix, glob] : hint.prefixed) pairs.push_back(prefix + "=" + glob);
    if (!pairs.empty()) prefixed.rows.emplace_back(key, Join(pairs));
  };
  for (const CommandSpec& c : commands) {
    const std::string p = c.path.empty() ? "ostrel" : "ostrel " + c.path;
    if (!c.subcommands.empty()) subs.rows.emplace_back(p, Join(c.subcommands));
    std::vector<std::string> names, valued;
    for (const OptionSpec& o : c.options) {
      names.insert(names.end(), o.names.begin(), o.names.end());
      if (!o.takesValue) continue;
      valued.insert(valued.end(), o.names.begin(), o.names.end());
      for (const std::string& n : o.names) values(p + "|" + n, o.value);
    }
    opts.rows.emplace_back(p, Join(names));
    if (!valued.empty()) takes.rows.emplace_back(p, Join(valued));
    if (c.inheritsOptions) inherits.rows.emplace_back(p, "1");
    if (!c.arguments.empty()) nargs.rows.emplace_back(p, std::to_string(c.arguments.size()));
    if (!c.arguments.empty() && c.arguments.back().repeats) repeats.rows.emplace_back(p, "1");
    for (std::size_t i = 0; i < c.arguments.size(); ++i) {
      values(p + "|#" + std::to_string(i), c.arguments[i].value);
    }
  }
  return {subs, opts, takes, inherits, nargs, repeats, choices, files, prefixed};
}

// Single-quoted for the shell.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The same in both shells: the walk over the words before the cursor (w[first] to w[end - 1])
// to the command they name, its arguments so far and an option waiting for its value; and the
// lookup of such an option.
constexpr const char* kWalk = R"SH(  for ((i = first; i < end; i++)); do
    x=${w[i]}
    if [[ -n $key ]]; then
      key=""
      continue
    fi
    case $x in
    -*=*) continue ;;
    -*)
      key=$(_ostrel_option "$path" "$x")
      continue
      ;;
    esac
    if ((npos == 0)) && [[ " ${subs[$path]} " == *" $x "* ]]; then
      path="$path $x"
      continue
    fi
    ((npos += 1))
  done
)SH";

constexpr const char* kOptionLookup = R"SH(
# The key of option X of the command PATH (or of a command above it that lends its options),
# when X takes a value.
_ostrel_option() {
  local p=$1
  while :; do
    if [[ " ${takes[$p]} " == *" $2 "* ]]; then
      printf '%s\n' "$p|$2"
      return
    fi
    [[ $p == *" "* && -n ${inherits[$p]} ]] || return
    p=${p% *}
  done
}
)SH";

// Finds the command the words before the cursor name, then offers what may follow there.
// The line is read from COMP_LINE so that "virtual:" and "--wait=" stay one word; replies are
// cut back to the part of the word bash completes (after its last ':' or '=').
constexpr const char* kBashStart = R"BASH(
  local line=${COMP_LINE:0:COMP_POINT} cur="" x key="" head="" path=ostrel npos=0 i first=1 end
  local -a w c=()
  read -ra w <<<"$line"
  if [[ -n $line && $line != *[[:space:]] ]]; then
    cur=${w[-1]}
    unset 'w[-1]'
  fi
  end=${#w[@]}
)BASH";

constexpr const char* kBashBody = R"BASH(  if [[ -n $key ]]; then
    _ostrel_values "$key" "$cur"
  elif [[ $cur == -*=* ]]; then
    key=$(_ostrel_option "$path" "${cur%%=*}")
    [[ -n $key ]] && _ostrel_values "$key" "${cur#*=}" "${cur%%=*}="
  elif [[ $cur == -* ]]; then
    x=$path
    while :; do
      c+=($(compgen -W "${opts[$x]}" -- "$cur"))
      [[ $x == *" "* && -n ${inherits[$x]} ]] || break
      x=${x% *}
    done
  else
    ((npos == 0)) && c+=($(compgen -W "${subs[$path]}" -- "$cur"))
    i=$npos
    ((i >= ${nargs[$path]:-0})) && [[ -n ${repeats[$path]} ]] && i=$((${nargs[$path]} - 1))
    ((i < ${nargs[$path]:-0})) && _ostrel_values "$path|#$i" "$cur"
  fi
  local breaks=${COMP_WORDBREAKS//[^=:]/}
  if [[ -n $breaks && $cur == *["$breaks"]* ]]; then
    head=${cur%"${cur##*["$breaks"]}"}
    c=("${c[@]#"$head"}")
  fi
  COMPREPLY=("${c[@]}")
  for x in "${c[@]}"; do
    [[ $x == *: ]] && compopt -o nospace 2>/dev/null
  done
  return 0
}

# Adds to c what the value KEY takes that starts with CUR, each with HEAD in front.
_ostrel_values() {
  local key=$1 cur=$2 head=${3:-} pair prefix f
  c+=($(compgen -P "$head" -W "${choices[$key]}" -- "$cur"))
  for pair in ${prefixed[$key]}; do
    prefix=${pair%%=*}
    [[ $cur == "$prefix"* || $prefix == "$cur"* ]] || continue
    if [[ $cur != "$prefix"* ]]; then
      c+=("$head$prefix")
      continue
    fi
    _ostrel_files "${pair#*=}" "${cur#"$prefix"}" "$head$prefix"
  done
  [[ -n ${files[$key]} ]] && _ostrel_files "${files[$key]}" "$cur" "$head" && compopt -o filenames 2>/dev/null
  return 0
}

# Adds the folders and the files matching GLOB that start with CUR, each with HEAD in front.
_ostrel_files() {
  local glob=$1 cur=$2 head=$3 f
  [[ -z $cur && $glob == /* ]] && cur=${glob%%[*?]*}
  while IFS= read -r f; do
    # shellcheck disable=SC2053 # the glob is a pattern
    [[ -d $f || $f == $glob ]] && c+=("$head$f")
  done < <(compgen -f -- "$cur")
  return 0
}
)BASH";

constexpr const char* kBashEnd = R"BASH(
complete -F _ostrel ostrel
)BASH";

constexpr const char* kZshStart = R"ZSH(
  local cur=${words[CURRENT]} x key= path=ostrel i first=2 end=$CURRENT
  local -a w
  w=("${words[@]}")
  integer npos=0
)ZSH";

constexpr const char* kZshBody = R"ZSH(  if [[ -n $key ]]; then
    _ostrel_values "$key"
  elif [[ $cur == -*=* ]]; then
    key=$(_ostrel_option "$path" "${cur%%=*}")
    compset -P '*='
    [[ -n $key ]] && _ostrel_values "$key"
  elif [[ $cur == -* ]]; then
    x=$path
    while :; do
      compadd -- ${=opts[$x]}
      [[ $x == *" "* && -n ${inherits[$x]} ]] || break
      x=${x% *}
    done
  else
    ((npos == 0)) && compadd -- ${=subs[$path]}
    i=$npos
    ((i >= ${nargs[$path]:-0})) && [[ -n ${repeats[$path]} ]] && i=$((${nargs[$path]} - 1))
    ((i < ${nargs[$path]:-0})) && _ostrel_values "$path|#$i"
  fi
  return 0
}

# Offers what the value KEY takes.
_ostrel_values() {
  local key=$1 pair prefix glob
  [[ -n ${choices[$key]} ]] && compadd -- ${=choices[$key]}
  for pair in ${=prefixed[$key]}; do
    prefix=${pair%%=*} glob=${pair#*=}
    if compset -P "${(b)prefix}"; then
      if [[ $glob == /* ]]; then
        compadd -f -- ${~glob}(N)
      else
        _files -g "$glob"
      fi
      return 0
    fi
    compadd -S '' -- "$prefix"
  done
  [[ -n ${files[$key]} ]] && _files -g "${files[$key]}"
  return 0
}

)ZSH";

constexpr const char* kZshEnd = R"ZSH(
if [[ ${zsh_eval_context[-1]} == loadautofunc ]]; then
  _ostrel "$@"
else
  compdef _ostrel ostrel
fi
)ZSH";

}  // namespace

std::string BashCompletion(const std::vector<CommandSpec>& commands) {
  std::ostringstream out;
  out << "# bash completion for ostrel, written by `ostrel completion bash` from its own table of\n"
         "# commands. The package installs it as /usr/share/bash-completion/completions/ostrel;\n"
         "# by hand: ostrel completion bash > ~/.local/share/bash-completion/completions/ostrel\n"
         "\n"
         "_ostrel() {\n";
  for (const Table& t : Tables(commands)) {
    out << "  local -A " << t.name << "=(\n";
    for (const auto& [key, value] : t.rows)
      out << "    [" << Quote(key) << "]=" << Quote(value) << "\n";
    out << "  )\n";
  }
  out << kBashStart << kWalk << kBashBody << kOptionLookup << kBashEnd;
  return out.str();
}

std::string ZshCompletion(const std::vector<CommandSpec>& commands) {
  std::ostringstream out;
  out << "#compdef ostrel\n"
         "# zsh completion for ostrel, written by `ostrel completion zsh` from its own table of\n"
         "# commands. The package installs it as /usr/share/zsh/vendor-completions/_ostrel; by\n"
         "# hand: ostrel completion zsh > ~/.zfunc/_ostrel with ~/.zfunc in fpath before compinit\n"
         "\n"
         "_ostrel() {\n";
  for (const Table& t : Tables(commands)) {
    out << "  local -A " << t.name << "\n  " << t.name << "=(\n";
    for (const auto& [key, value] : t.rows)
      out << "    " << Quote(key) << " " << Quote(value) << "\n";
    out << "  )\n";
  }
  out << kZshStart << kWalk << kZshBody << kOptionLookup << kZshEnd;
  return out.str();
}

}  // namespace ostrel::cli
