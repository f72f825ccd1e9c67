/*
 * Checks the tolerant JSON accessors. Readers must return a fixed fallback instead of throwing or
 * adding members, whatever type the value has. Writers must replace a value of the wrong container
 * type before descending into it. WriteString and RepairStrings must turn invalid UTF-8 into the
 * replacement character U+FFFD. The parameter table drives the readers over fifteen kinds of
 * value, and the SafeAccessTest cases cover containers, writers and repair.
 */
#include "profiles/json_value.h"
#include "profiles/json_file.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

// Every kind of value a damaged or foreign document may hold where a number is expected.
struct SReadCase {
    // Also becomes the test name through the lambda at the end of the instantiation, so it may
    // hold only letters, digits and underscores.
    const char* label;
    const char* json;  // the member "v" of this object
    // Expected ReadInt result: an integral number that fits an int reads as itself and true reads
    // as 1; everything else reads as 0, including 3.5, 4294967295 and the string "12".
    int asInt;
    // Expected ReadFlag result: any number other than zero counts as set, even a fraction or a
    // value beyond int range, while a string, array or object does not.
    bool asFlag;
    // Expected ReadString result: only a string member yields its text; numbers are not converted
    // to text.
    const char* asString;
};

class SafeReadTest : public ::testing::TestWithParam<SReadCase> {};

TEST_P(SafeReadTest, ReadsWithoutThrowingOrInserting) {
    const SReadCase& c = GetParam();
    const Json::Value document = ParseJsonText(c.json);
    ASSERT_TRUE(document.isObject()) << c.json;
    // A copy taken before any read, so the last check proves that no reader inserted "v", "w" or
    // an array item into the document.
    const Json::Value before = document;
    EXPECT_EQ(ReadInt(document, "v"), c.asInt);
    EXPECT_EQ(ReadFlag(document, "v"), c.asFlag);
    EXPECT_EQ(ReadString(document, "v"), c.asString);
    // Reading a member of the member: must not throw whatever "v" is.
    EXPECT_EQ(ReadInt(GetMember(document, "v"), "w"), 0);
    // Index 3 lies past the one item of [1], and any value that is not an array must also give
    // null.
    EXPECT_TRUE(GetItem(GetMember(document, "v"), 3).isNull());
    EXPECT_EQ(document, before);
}

INSTANTIATE_TEST_SUITE_P(
    Types, SafeReadTest,
    ::testing::Values(SReadCase{"missing", "{}", 0, false, ""},
                      SReadCase{"null", R"({"v": null})", 0, false, ""},
                      SReadCase{"int", R"({"v": 42})", 42, true, ""},
                      SReadCase{"negative", R"({"v": -5})", -5, true, ""},
                      SReadCase{"zero", R"({"v": 0})", 0, false, ""},
                      SReadCase{"flag_two", R"({"v": 2})", 2, true, ""},
                      SReadCase{"true", R"({"v": true})", 1, true, ""},
                      SReadCase{"false", R"({"v": false})", 0, false, ""},
                      SReadCase{"integral_real", R"({"v": 7.0})", 7, true, ""},
                      SReadCase{"fraction", R"({"v": 3.5})", 0, true, ""},
                      SReadCase{"beyond_int", R"({"v": 4294967295})", 0, true, ""},
                      SReadCase{"huge", R"({"v": 99999999999999999999999})", 0, true, ""},
                      SReadCase{"string", R"({"v": "12"})", 0, false, "12"},
                      SReadCase{"array", R"({"v": [1]})", 0, false, ""},
                      SReadCase{"object", R"({"v": {"x": 1}})", 0, false, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SafeAccessTest, ContainersOfTheWrongTypeReadAsEmpty) {
    // An array, a number, a string and null at the top level: a member lookup on anything but an
    // object reads as null, and its integer as 0.
    for (const char* text : {"[1, 2]", "5", "\"text\"", "null"}) {
        const Json::Value value = ParseJsonText(text);
        EXPECT_TRUE(GetMember(value, "Device").isNull()) << text;
        EXPECT_EQ(ReadInt(value, "Device"), 0) << text;
    }
    const Json::Value array = ParseJsonText("[1, 2]");
    // Index 1 of [1, 2] is the second item, 2; index 2 is one past the end and reads as null.
    EXPECT_EQ(ReadInt(GetItem(array, 1)), 2);
    EXPECT_TRUE(GetItem(array, 2).isNull());
    // An object is not an array, so even index 0 reads as null.
    EXPECT_TRUE(GetItem(Json::Value(Json::objectValue), 0).isNull());
}

TEST(SafeAccessTest, WritersReplaceValuesOfTheWrongType) {
    Json::Value value = ParseJsonText(R"({"LightInfo": [1, 2], "KeyList": "x"})");
    // SetMember replaces the array [1, 2] with an object. Below, SetItem replaces the string "x"
    // with an array padded with nulls up to index 2.
    WriteInt(SetMember(value, "LightInfo"), "Red", 255);
    WriteFlag(SetItem(SetMember(value, "KeyList"), 2), "On", true);
    EXPECT_EQ(FormatJsonText(value), FormatJsonText(ParseJsonText(
                                         R"({"LightInfo": {"Red": 255},
                                             "KeyList": [null, null, {"On": 1}]})")));
    // WriteFlag stores true as the integer 1, not as a JSON boolean.
    EXPECT_EQ(value["KeyList"][2]["On"].type(), Json::intValue);
}

TEST(SafeAccessTest, WrittenTextIsRepairedUtf8) {
    Json::Value value;
    // 0xE9 is a UTF-8 lead byte with no continuation bytes, so WriteString stores U+FFFD in its
    // place, encoded as EF BF BD.
    WriteString(value, "Name", "Caf\xE9");
    EXPECT_EQ(value["Name"].asString(), "Caf\xEF\xBF\xBD");
}

TEST(SafeAccessTest, RepairStringsFixesValuesAndMemberNames) {
    Json::Value value(Json::objectValue);
    value["ok"] = "fine";
    // Invalid bytes sit in a member name and, below, in a string nested in an array, so
    // RepairStrings must walk both names and nested values.
    value["bad\xFF"] = Json::Value(Json::arrayValue);
    value["bad\xFF"].append("x\xC3");
    // The result is true when something changed, so the second call at the end returns false
    // because nothing is left to repair.
    EXPECT_TRUE(RepairStrings(value));
    EXPECT_EQ(value["ok"].asString(), "fine");
    ASSERT_TRUE(value.isMember("bad\xEF\xBF\xBD"));
    EXPECT_EQ(value["bad\xEF\xBF\xBD"][0].asString(), "x\xEF\xBF\xBD");
    EXPECT_FALSE(RepairStrings(value));
}

}  // namespace
}  // namespace orvex
