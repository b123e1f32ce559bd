#include "config/firm_config_check.h"

#include <charconv>
#include <cstdint>

#include "link/text_codec.h"

namespace ostrel {

namespace {

constexpr int kNoRadio = -1;

// A whole decimal integer, as a number edit holds it; spaces around it are allowed.
bool ParseInteger(const std::string& text, int& value) {
  const std::size_t from = text.find_first_not_of(" \t");
  const std::size_t to = text.find_last_not_of(" \t");
  if (from == std::string::npos) return false;
  const char* first = text.data() + from;
  const char* last = text.data() + to + 1;
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string Between(int min, int max) {
  return "an integer between " + std::to_string(min) + " and " + std::to_string(max);
}

// What a text field's value must be, or empty when it is one.
std::string TextRule(const ConfigField& f, const std::string& v) {
  const std::string digits = "1 to " + std::to_string(f.max) + " hexadecimal digits";
  switch (f.text) {
    case TextKind::kName: {
      // The frame is sent the low byte of each UTF-16 unit, and reads each byte back as one.
      const std::u16string units = Utf8ToUtf16(v);
      bool ok = units.size() <= static_cast<std::size_t>(f.max);
      for (char16_t u : units) ok = ok && u != 0 && u <= 0xFF;
      if (ok) return {};
      return "no more than " + std::to_string(f.max) +
             " characters of one byte each (U+0001 to U+00FF), all the frame's name holds";
    }
    case TextKind::kHex:
    case TextKind::kUsbId: {
      bool ok = !v.empty() && v.size() <= static_cast<std::size_t>(f.max);
      for (char c : v) ok = ok && IsHexDigit(c);
      if (f.text == TextKind::kHex) return ok ? std::string() : digits;
      if (ok && HexTextValue(v) != 0xFFFF) return {};
      return digits + ", not FFFF (the boot loader's)";
    }
    case TextKind::kNone:
      break;
  }
  return {};
}

// What a number, radio or check box value must be, or empty when it is one.
std::string NumberRule(const ConfigField& f, const std::string& v, bool limited) {
  int n = 0;
  const bool integer = ParseInteger(v, n);
  switch (f.kind) {
    case FieldKind::kNumber:
      if (!integer) return "an integer";
      if (limited && (n < f.min || n > f.max)) return Between(f.min, f.max);
      return {};
    case FieldKind::kRadio:
      if (integer && n >= kNoRadio && n <= f.max) return {};
      return Between(0, f.max) + ", or -1 to leave the frame's";
    case FieldKind::kCheck:
      return integer && (n == 0 || n == 1) ? std::string() : "0 or 1";
    case FieldKind::kText:
      break;
  }
  return {};
}

bool IsBoard(const ConfigField& f) {
  return f.key.rfind("XBoard", 0) == 0 || f.key.rfind("YBoard", 0) == 0;
}

}  // namespace

std::optional<ConfigProblem> CheckConfigForm(const ConfigForm& form, bool pointCount) {
  const std::vector<ConfigField>& fields = ConfigFields();
  std::string endedBy;  // the board of this axis that was 0
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ConfigField& f = fields[i];
    const std::string v = i < form.size() ? form[i] : std::string();
    const bool limited = f.key != "PointNO" || pointCount;
    std::string rule = f.kind == FieldKind::kText ? TextRule(f, v) : NumberRule(f, v, limited);
    if (rule.empty() && IsBoard(f)) {
      // A 0 ends the axis's list on the wire: a board after it would be lost.
      if (f.key == "XBoard1" || f.key == "YBoard1") endedBy.clear();
      int n = 0;
      ParseInteger(v, n);
      if (!endedBy.empty() && n != 0) rule = "0, because " + endedBy + " is 0 and ends the list";
      if (endedBy.empty() && n == 0) endedBy = f.key;
    }
    if (!rule.empty()) return ConfigProblem{i, v, rule};
  }
  return std::nullopt;
}

FirmConfig ConfigFromForm(const ConfigForm& form) {
  FirmConfig cfg;
  const std::vector<ConfigField>& fields = ConfigFields();
  for (std::size_t i = 0; i < fields.size() && i < form.size(); ++i) {
    if (fields[i].kind == FieldKind::kText) {
      TextField(cfg, i) = form[i];
    } else {
      int n = 0;
      ParseInteger(form[i], n);
      NumberField(cfg, i) = n;
    }
  }
  return cfg;
}

std::string ProblemText(const ConfigProblem& problem) {
  // A long value is named by its start, so that the line stays one to read.
  constexpr std::size_t kShown = 40;
  std::string value = problem.value;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
    if (characters++ == kShown) {
      value = value.substr(0, i) + "...";
      break;
    }
  }
  return ConfigFields()[problem.field].key + "=" + value + ": must be " + problem.rule;
}

std::vector<std::size_t> FieldsNotHeld(const FirmConfig& written, const FirmConfig& frame,
                                       bool pointCount) {
  std::vector<std::size_t> out;
  const std::vector<ConfigField>& fields = ConfigFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ConfigField& f = fields[i];
    bool held = true;
    if (f.kind == FieldKind::kText) {
      const std::string& a = TextField(written, i);
      const std::string& b = TextField(frame, i);
      held = f.text == TextKind::kName ? a == b : HexTextValue(a) == HexTextValue(b);
    } else {
      const int a = NumberField(written, i);
      const int b = NumberField(frame, i);
      if (f.kind == FieldKind::kRadio && a == kNoRadio) continue;
      if (f.key == "PointNO" && !pointCount) continue;
      held = f.kind == FieldKind::kCheck ? (a != 0) == (b != 0) : a == b;
    }
    if (!held) out.push_back(i);
  }
  return out;
}

}  // namespace ostrel
