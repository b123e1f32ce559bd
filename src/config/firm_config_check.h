// Checking a firmware configuration before any of it is sent: every value of a form (the page's
// controls, or the keys of a FirmCfg file) against the page's limits and what the frame and the
// wire can hold; and, after a write, what the frame holds against what was written. One checker
// for the page, its file import and `ostrel config import`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "config/firm_config.h"

namespace ostrel {

// One text per field of ConfigFields(), in their order: edits as typed, radio groups as the
// checked index or "-1", check boxes as "0" or "1"; from a file, each key's value as written.
using ConfigForm = std::vector<std::string>;

// A value the frame cannot be given.
struct ConfigProblem {
  std::size_t field = 0;
  std::string value;  // as given
  std::string rule;   // what it must be: "an integer between 0 and 7"

  bool operator==(const ConfigProblem&) const = default;
};

// The first value, in the fields' order, that is not what its field takes, or nothing. With
// `pointCount` PointNO is sent, so it must be 1..255 (one byte); without, the frame keeps its
// own count and PointNO only has to be a number.
std::optional<ConfigProblem> CheckConfigForm(const ConfigForm& form, bool pointCount);
// A form that passed CheckConfigForm, as a record.
FirmConfig ConfigFromForm(const ConfigForm& form);

// "KEY=VALUE: must be RULE".
std::string ProblemText(const ConfigProblem& problem);

// The fields whose value the frame does not hold as written: numbers and texts as they are,
// hexadecimal texts by their value, a check box by on or off; radios written as -1 (none) and,
// without `pointCount`, PointNO were not written and are not compared.
std::vector<std::size_t> FieldsNotHeld(const FirmConfig& written, const FirmConfig& frame,
                                       bool pointCount);

}  // namespace ostrel
