/*
 * Turns the server's JSON offer fields into PromotionInfo::Deal values and works out an offer's
 * end time and discount from their text. readText makes each value a string, fromJson fills a Deal
 * in the struct's field order, and getUntilDate and getDiscountPercent parse the stored strings
 * again on every call.
 */
#include "PromotionInfo.h"

#include <cmath>

namespace cmn
{

namespace
{
/** Reads exactly count decimal digits; false when one is missing. */
bool readDigits (juce::String::CharPointerType& p, int count, int& value)
{
    value = 0;
    // p moves past each digit it reads; on failure it stays on the offending character and value
    // holds the digits read so far.
    for (int i = 0; i < count; ++i, ++p)
    {
        if (! juce::CharacterFunctions::isDigit (*p))
            return false;
        value = value * 10 + (int) (*p - '0');
    }
    return true;
}

void skipDash (juce::String::CharPointerType& p)
{
    if (*p == '-')
        ++p;
}

float priceOf (const juce::String& text)
{
    // The listed symbols are stripped and the rest is read as a number; text without a leading
    // number reads as 0.
    return (float) text.removeCharacters ("$%^&@!").getDoubleValue();
}
} // namespace

juce::String PromotionInfo::readText (const juce::var& object, const char* key)
{
    const auto value = object.getProperty (key, {});
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return value.toString();
    return {};
}

PromotionInfo::Deal PromotionInfo::Deal::fromJson (const juce::var& object)
{
    const auto field = [&object] (const char* key) { return readText (object, key); };
    // The braces fill Deal in the declaration order of its fields, so this list must match that
    // order.
    return { field ("id"),        field ("name"),      field ("descr"),  field ("until"),   field ("reg_price"),
             field ("new_price"), field ("bk_url"),    field ("thumb_url"), field ("buy_url"), field ("info_url") };
}

juce::Time PromotionInfo::Deal::getUntilDate() const
{
    auto p = until.getCharPointer();
    int year = 0, month = 0, day = 0;
    // On any failure the result is time 0, which DealsComponent::isCurrent treats as expired.
    if (! readDigits (p, 4, year))
        return {};
    skipDash (p);
    if (! readDigits (p, 2, month) || month == 0)
        return {};
    skipDash (p);
    if (! readDigits (p, 2, day))
        return {};
    // Out-of-range months and days are left to the calendar, which rolls them over.
    return juce::Time (year, month - 1, day, 23, 59, 0, 0, true);
}

int PromotionInfo::Deal::getDiscountPercent() const
{
    const auto regular = priceOf (reg_price), offer = priceOf (new_price);
    const auto percent = offer * 100.0f / regular;
    // A regular price of 0 gives no finite ratio: the offer counts as free.
    const auto p = std::isfinite (percent) ? juce::roundToInt (juce::jlimit (-1.0e6f, 1.0e6f, percent)) : 0;
    // The offer's share of the regular price is rounded to a multiple of 5 and subtracted from
    // 100. With a regular price of 100 and an offer of 67, the share is 67, which rounds to 65,
    // giving 35. An offer above the regular price gives a negative discount.
    return 100 - ((p + 2) / 5) * 5;
}

} // namespace cmn
