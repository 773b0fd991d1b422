#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace cmn
{

/** A list of special offers from the maker's server: its id, its heading and the offers in the
    order the server gave them. */
struct PromotionInfo
{
    /** One offer, every field as the text the server sent. */
    struct Deal
    {
        juce::String id, name, descr, until, reg_price, new_price, bk_url, thumb_url, buy_url, info_url;

        /** The fields of the reply object's keys of the same names, each read with readText. */
        static Deal fromJson (const juce::var& object);

        /** 23:59:00 local time on the day "until" names (YYYY-MM-DD, the dashes optional, anything
            after the day ignored); time 0 when a digit is missing or the month is "00". */
        juce::Time getUntilDate() const;

        /** The saving of the offer price against the regular price in percent, rounded to the
            nearest multiple of 5; 100 when the regular price reads as 0. */
        int getDiscountPercent() const;
    };

    /** The value of an object's key as text: empty when it is missing or no string, number or
        boolean (an object or array would read as a pointer's text). */
    static juce::String readText (const juce::var& object, const char* key);

    PromotionInfo (juce::String id, juce::String name, std::vector<Deal> dealList)
        : dealsId (std::move (id)), dealsName (std::move (name)), deals (std::move (dealList))
    {
    }

    juce::String dealsId, dealsName;
    std::vector<Deal> deals;
};

} // namespace cmn
