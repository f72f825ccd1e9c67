#pragma once
// Typed access to JSON documents that may hold anything. jsoncpp's own accessors insert
// keys (non-const operator[]) and throw on a wrong type (asInt on a string); these never
// insert and never throw: a missing key or a value of the wrong type reads as 0, false or
// an empty string.

#include <json/json.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

// The member `key` of `object`; the null value when `object` is not an object or lacks it.
const Json::Value& GetMember(const Json::Value& object, std::string_view key);

// Element `index` of `array`; the null value when `array` is not an array or is too short.
const Json::Value& GetItem(const Json::Value& array, Json::ArrayIndex index);

// An integer that fits in 32 bits (booleans read as 0 or 1); anything else reads as 0.
int ReadInt(const Json::Value& value);
// A flag: true, or any number other than zero.
bool ReadFlag(const Json::Value& value);
// A string; anything else reads as empty.
std::string ReadString(const Json::Value& value);

inline int ReadInt(const Json::Value& object, std::string_view key) {
    return ReadInt(GetMember(object, key));
}
inline bool ReadFlag(const Json::Value& object, std::string_view key) {
    return ReadFlag(GetMember(object, key));
}
inline std::string ReadString(const Json::Value& object, std::string_view key) {
    return ReadString(GetMember(object, key));
}

// Writable member `key` of `value`, which is made an object first when it is anything else.
Json::Value& SetMember(Json::Value& value, std::string_view key);

// Writable element `index` of `value`, which is made an array first when it is anything
// else and grown with nulls up to `index`. Callers keep `index` small (device, key and
// stage counts).
Json::Value& SetItem(Json::Value& value, Json::ArrayIndex index);

// Numbers and flags are stored as JSON integers, flags as 0 or 1; text as valid UTF-8.
void WriteInt(Json::Value& object, std::string_view key, int number);
void WriteFlag(Json::Value& object, std::string_view key, bool flag);
void WriteString(Json::Value& object, std::string_view key, std::string_view text);

// Replaces every string and member name in `value` that is not valid UTF-8 by its repaired
// form. Returns whether anything changed.
bool RepairStrings(Json::Value& value);

}  // namespace orvex
