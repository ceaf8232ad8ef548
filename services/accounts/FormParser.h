// FormParser.h -- strict, bounded reading of application/x-www-form-urlencoded bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orva::accounts {

struct FormLimits {
    size_t maxFields = 32;
    size_t maxNameBytes = 64;
    size_t maxValueBytes = 8192;
};

class Form {
  public:
    // Value of the first field of that name, or "" when absent.
    const std::string& get(std::string_view name) const;
    bool has(std::string_view name) const;
    std::vector<std::pair<std::string, std::string>> fields;
};

// nullopt (with `error` set) on a bad percent escape, too many fields or an oversized name or value.
std::optional<Form> ParseForm(std::string_view body, const FormLimits& limits, std::string* error);

}  // namespace orva::accounts
