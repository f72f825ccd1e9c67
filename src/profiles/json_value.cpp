/*
 * Reads and writes members of jsoncpp values without inserting keys or throwing. The getters
 * return a reference to the shared null value when the shape is wrong, and the Read functions turn
 * that null into 0, false or an empty string. The setters first coerce the target to an object or
 * an array, so a wrong type never makes them fail. RepairStrings walks a whole tree and replaces
 * text that is not valid UTF-8, both in string values and in member names.
 */
#include "profiles/json_value.h"

#include "profiles/utf8.h"

#include <limits>
#include <vector>

namespace orvex {

const Json::Value& GetMember(const Json::Value& object, std::string_view key) {
    if (!object.isObject()) {
        return Json::Value::nullSingleton();
    }
    const Json::Value* found = object.find(key.data(), key.data() + key.size());
    return found != nullptr ? *found : Json::Value::nullSingleton();
}

const Json::Value& GetItem(const Json::Value& array, Json::ArrayIndex index) {
    if (!array.isArray() || index >= array.size()) {
        return Json::Value::nullSingleton();
    }
    // index is checked above, so this const operator[] is never out of range.
    return array[index];
}

int ReadInt(const Json::Value& value) {
    if (value.isBool()) {
        return value.asBool() ? 1 : 0;
    }
    // isInt is also true for an integral real within range, so asInt cannot throw here.
    if (value.isInt()) {
        return value.asInt();
    }
    // Fractions, strings, null and integers outside int range all read as 0: 3.0 reads as 3, 3.5
    // as 0.
    return 0;
}

bool ReadFlag(const Json::Value& value) {
    // Only numbers and booleans can be true; the string "1" reads as false.
    switch (value.type()) {
        case Json::booleanValue:
            return value.asBool();
        case Json::intValue:
            return value.asLargestInt() != 0;
        case Json::uintValue:
            return value.asLargestUInt() != 0;
        case Json::realValue:
            return value.asDouble() != 0.0;
        default:
            return false;
    }
}

std::string ReadString(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

Json::Value& SetMember(Json::Value& value, std::string_view key) {
    if (!value.isObject()) {
        value = Json::Value(Json::objectValue);
    }
    return value[Json::String(key)];
}

Json::Value& SetItem(Json::Value& value, Json::ArrayIndex index) {
    if (!value.isArray()) {
        value = Json::Value(Json::arrayValue);
    }
    // operator[] on an array grows it with nulls up to index, so index 5 on an empty array gives
    // size 6.
    return value[index];
}

void WriteInt(Json::Value& object, std::string_view key, int number) {
    SetMember(object, key) = Json::Value(number);
}

void WriteFlag(Json::Value& object, std::string_view key, bool flag) {
    // Stored as 0 or 1, which ReadFlag reads back through its intValue case.
    SetMember(object, key) = Json::Value(flag ? 1 : 0);
}

void WriteString(Json::Value& object, std::string_view key, std::string_view text) {
    SetMember(object, key) =
        IsValidUtf8(text) ? Json::Value(Json::String(text)) : Json::Value(RepairUtf8(text));
}

bool RepairStrings(Json::Value& value) {
    switch (value.type()) {
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (!value.getString(&begin, &end)) {
                return false;
            }
            const std::string_view text(begin, static_cast<size_t>(end - begin));
            if (IsValidUtf8(text)) {
                return false;
            }
            value = Json::Value(RepairUtf8(text));
            return true;
        }
        case Json::arrayValue: {
            bool changed = false;
            for (Json::Value& item : value) {
                // The recursive call is on the left so that || never skips it once changed is
                // true.
                changed = RepairStrings(item) || changed;
            }
            return changed;
        }
        case Json::objectValue: {
            bool changed = false;
            bool badName = false;
            for (auto it = value.begin(); it != value.end(); ++it) {
                changed = RepairStrings(*it) || changed;
                const char* end = nullptr;
                // Names are only checked in this pass; repairing them needs the rebuild below.
                const char* name = it.memberName(&end);
                if (name != nullptr &&
                    !IsValidUtf8(std::string_view(name, static_cast<size_t>(end - name)))) {
                    badName = true;
                }
            }
            if (badName) {
                // Member names cannot be renamed in place: rebuild the object.
                Json::Value rebuilt(Json::objectValue);
                for (auto it = value.begin(); it != value.end(); ++it) {
                    // If two bad names repair to the same text, the later member replaces the
                    // earlier; moving out of value is fine because value is replaced next.
                    rebuilt[RepairUtf8(it.name())] = std::move(*it);
                }
                value = std::move(rebuilt);
                changed = true;
            }
            return changed;
        }
        default:
            return false;
    }
}

}  // namespace orvex
