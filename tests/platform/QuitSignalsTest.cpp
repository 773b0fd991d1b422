/*
 * Checks SIGTERM, SIGINT and SIGHUP one at a time. While a QuitSignals object exists, a raised
 * signal reaches its callback once, later and on the JUCE message thread. Once the object is
 * destroyed, the signal's earlier disposition is restored.
 */
#include "MessageLoop.h"
#include "cmn/platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

TEST (QuitSignals, EachQuitSignalReachesTheCallbackOnTheMessageThreadOnly)
{
    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (signalNumber);
        struct sigaction before {};
        // A null new action only reads the current disposition, so the check at the end compares
        // against the state from before any QuitSignals was made.
        sigaction (signalNumber, nullptr, &before);

        int requests = 0;
        bool onMessageThread = false;
        {
            cmn::platform::QuitSignals signals ([&] {
                ++requests;
                onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            });
            raise (signalNumber);
            // The handler only queued the request.
            EXPECT_EQ (requests, 0);
            EXPECT_TRUE (waitUntil ([&] { return requests > 0; }));
            // Exactly one call per raise: the request is neither lost nor delivered twice.
            EXPECT_EQ (requests, 1);
            EXPECT_TRUE (onMessageThread);
        }

        // The previous handler is back.
        struct sigaction after {};
        sigaction (signalNumber, nullptr, &after);
        EXPECT_EQ (after.sa_handler, before.sa_handler);
    }
}
