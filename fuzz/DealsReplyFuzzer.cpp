// The list of special offers comes from a server the program does not control. Whatever the reply
// holds, reading it and deciding which offers are current (their dates and prices) must neither
// crash nor hang, and every discount shown must be a whole percentage a badge can hold.
#include "FuzzSupport.h"
#include "cmn/online/PromotionChecker.h"

void fuzz::writeSeeds (const juce::File& folder)
{
    auto seed = [&] (const char* name, const juce::String& text) { writeSeed (folder, name, text); };

    // A list as the maker's server sends it.
    const juce::String good = R"({"deals_id": "deals-17", "deals_name": "Spring Sale", "deals": [
        {"id": "1", "name": "Fathomrig", "descr": "The amp.", "until": "2031-04-30", "reg_price": "$99",
         "new_price": "$49", "bk_url": "https://example.com/bk.png", "thumb_url": "https://example.com/t.png",
         "buy_url": "https://example.com/buy", "info_url": "https://example.com/info"},
        {"id": 2, "name": "Bundle", "until": "20310101", "reg_price": 199.99, "new_price": 0,
         "buy_url": "https://example.com/b"}]})";
    seed ("good", good);

    // Damaged ones: cut short, wrong types, odd dates and prices, deep nesting, no JSON at all.
    seed ("truncated", good.substring (0, good.length() / 2));
    seed ("mixed", R"({"deals_id": 42, "deals": [1, "x", null, {"name": "Only"}, [2], {"until": {"d": 1}}]})");
    seed ("dates", R"({"deals_id": "d", "deals": [{"until": "9999-99-99"}, {"until": "0000-00-01"},
        {"until": "2030-1"}, {"until": "-2030-01-01"}, {"until": "2030-02-31T25:00"}, {"until": "２０３０-01-01"}]})");
    seed ("prices", R"({"deals_id": "p", "deals": [{"reg_price": "0", "new_price": "5", "buy_url": "b"},
        {"reg_price": "1e-45", "new_price": "1e38", "buy_url": "b"}, {"reg_price": "-3", "new_price": "nan"},
        {"reg_price": "$$$", "new_price": "inf"}, {"reg_price": 1e308, "new_price": -1e308}]})");
    seed ("deals-not-array", R"({"deals_id": "x", "deals": {"a": 1}})");
    seed ("blank-id", R"({"deals_id": "", "deals": []})");
    seed ("too-deep", R"({"deals_id": "x", "deals": )" + juce::String::repeatedString ("[", 40)
                          + juce::String::repeatedString ("]", 40) + "}");
    seed ("portal", "<html><body>Accept the terms</body></html>");
    static const char binary[] = "{\"deals_id\":\"\xff\xfe\",\"deals\":[{\"until\":\"2030\x80-01\"}]}";
    writeSeed (folder, "binary", binary, sizeof (binary) - 1);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto info = cmn::PromotionChecker::readPromotions (juce::MemoryBlock (data, size));
    if (info == nullptr)
        return 0;
    fuzz::require (info->dealsId.isNotEmpty(), "a list without an id");

    const auto now = juce::Time::getCurrentTime();
    for (const auto& deal : info->deals)
    {
        deal.getUntilDate();
        const auto discount = deal.getDiscountPercent();
        fuzz::require (discount % 5 == 0, "a discount that is no multiple of 5");
        cmn::PromotionChecker::DealsComponent::isCurrent (deal, now);
    }
    return 0;
}
