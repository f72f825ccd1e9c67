#pragma once
// The names of the built-in light effects come from the defaults file in English; the
// language tables carry their texts under "light_name_" plus the name in lower case with
// every other character an underscore ("Diagonal sweep" → "light_name_diagonal_sweep").

#include <QString>
#include <string_view>

namespace orvex {

class CLanguageTable;

QString EffectNameKey(std::string_view name);
// The name's text in the table's language; the name itself when the table has none.
QString EffectNameText(const CLanguageTable& language, std::string_view name);

}  // namespace orvex
