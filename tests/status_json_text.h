// The text form of `faxsvc status` written anew from the JSON of `faxsvc
// status --json`, so that a test holds the two to each other line by line:
// what one says, the other says too.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

/// The status text as the service writes it, from the document's fields
/// (for folders of up to a hundred jobs, whose texts are short).
std::string StatusTextFromJson(const nlohmann::ordered_json& status);
