// What --info prints: a list of named facts, shown as "label: value" lines or as one JSON object
// whose keys are the fields' stable names (the manual page lists them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A value: a whole number, a real number, a text, or nothing known (JSON null, "unknown").
using InfoValue = std::variant<std::int64_t, double, std::string, std::monostate>;

struct InfoField {
    std::string strLabel;  // "bit count"
    std::string strKey;  // "bit_count"
    InfoValue value;
    std::string strNote;  // text only, after the value: "(29.97 fps)"
};

class CBatchInfo {
public:
    void Add(std::string strLabel, std::string strKey, InfoValue value, std::string strNote = std::string());
    // One "label: value" line a field.
    std::string Text() const;
    // One JSON object on one line, with a newline after it.
    std::string Json() const;

private:
    std::vector<InfoField> m_fields;
};

// A FourCC as its four characters when they are all printable, else "0x" and eight hex digits.
std::string FourccTag(std::uint32_t nFourcc);
// rate/scale as the smallest fraction "30000/1001"; nothing when either is 0.
std::optional<std::string> RateFraction(std::uint32_t nRate, std::uint32_t nScale);
