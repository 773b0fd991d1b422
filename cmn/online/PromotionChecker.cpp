#include "PromotionChecker.h"
#include "OnlineUtils.h"
#include "PluginVersion.h"
#include "WebRequest.h"
#include "cmn/processor/PluginProcessor.h"

namespace cmn
{

PromotionChecker::PromotionChecker (const juce::String& address, bool silentCheck, const OnlineConfig& configToUse)
    : juce::Thread ("PromotionChecker"),
      silent (silentCheck),
      url (address),
      config (configToUse)
{
    self = this;
}

PromotionChecker::~PromotionChecker()
{
    // First, so that a result posted while the thread is stopped finds no checker.
    masterReference.clear();
    // The exit request cancels the request in flight.
    stopThread (3000);
}

void PromotionChecker::run()
{
    auto info = fetchPromotions (url);
    // Stopped by the destructor: no result and no failure to report.
    if (threadShouldExit())
        return;
    if (info != nullptr)
    {
        juce::MessageManager::callAsync ([weak = self, id = info->dealsId, name = info->dealsName,
                                          deals = std::move (info->deals), quiet = silent]
        {
            if (auto* checker = weak.get())
                checker->handlePromotions (id, name, deals, quiet);
        });
    }
    else if (! silent)
    {
        // Raised from the message thread: JUCE's box, asked from another thread, would hold this
        // one until the message thread got to it, and the destructor could be waiting for it there.
        juce::MessageManager::callAsync ([weak = self]
        {
            if (auto* checker = weak.get())
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, getFailureTitle(),
                                                        checker->getFailureText());
        });
    }
}

juce::String PromotionChecker::getFailureTitle()
{
    return PluginVersion::getCurrent().makerName + " Server Communication Error";
}

juce::String PromotionChecker::getFailureText() const
{
    return "Failed to communicate with the " + PluginVersion::getCurrent().makerName
           + " update server.\nPlease try again in a few minutes.\n\n"
             "If this problem persists you can check promotions from "
           + config.makerSite;
}

std::unique_ptr<PromotionInfo> PromotionChecker::fetchPromotions (const juce::String& address)
{
    WebRequest request (this, config.allowsLoopbackHttp());
    juce::MemoryBlock body;
    // An error page or a reply cut short is no list of deals.
    if (! request.fetch (address, requestTimeoutMs, maxRedirects, maxReplyBytes, body))
        return nullptr;
    return readPromotions (body);
}

std::unique_ptr<PromotionInfo> PromotionChecker::readPromotions (const juce::MemoryBlock& body)
{
    const auto reply = WebRequest::parseJsonReply (body, maxReplyNesting);
    // JUCE counts arrays as objects too.
    if (reply.getDynamicObject() == nullptr)
        return nullptr;

    const auto id = PromotionInfo::readText (reply, "deals_id");
    const auto deals = reply.getProperty ("deals", {});
    if (id.isEmpty() || ! deals.isArray())
        return nullptr;

    std::vector<PromotionInfo::Deal> kept;
    for (const auto& element : *deals.getArray())
        if (element.getDynamicObject() != nullptr)
            kept.push_back (PromotionInfo::Deal::fromJson (element));
    return std::make_unique<PromotionInfo> (id, PromotionInfo::readText (reply, "deals_name"), std::move (kept));
}

void PromotionChecker::handlePromotions (const juce::String& dealsId, const juce::String& dealsName,
                                         const std::vector<PromotionInfo::Deal>& deals, bool silentCheck)
{
    auto* processor = getCurrentProcessor();
    if (processor == nullptr || processor->settings == nullptr)
        return;
    const auto id = dealsId.trim();
    if (silentCheck && processor->settings->getValue (lastDealsIdKey) == id)
        return;
    processor->settings->setValue (lastDealsIdKey, id);
    showDealsDialog (dealsName, deals, silentCheck);
}

void PromotionChecker::showDealsDialog (const juce::String& title, const std::vector<PromotionInfo::Deal>& deals,
                                        bool silentCheck)
{
    auto dialog = std::make_unique<DealsDialog> (title, deals, std::make_shared<ThumbnailLoader> (config.allowsLoopbackHttp()));
    if (dialog->getDealsList() == nullptr && (silentCheck || OnlineUtils::openInBrowser (config.makerSite)))
        return;
    // Without an editor the in-editor dialog deletes the content at once.
    if (auto* processor = getCurrentProcessor())
        processor->showDialog ("Latest Deals", dialog.release(), true, false);
}

} // namespace cmn
