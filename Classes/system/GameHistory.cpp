/*
 * Turns games opening and closing, and the app's trips to the background, into lines of a log
 * file. opened() and closed() set which game is on screen, appHidden() and appShown() flip the
 * hidden flag for it, and append() opens and closes the file for each line, so no handle is held
 * between events.
 */
#include "Classes/system/GameHistory.h"

#include <chrono>
#include <cstdio>

#include "Classes/system/JsonText.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

std::string GameHistory::path() {
    return engine::FileUtils::getInstance().getWritablePath() + FILE_NAME;
}

void GameHistory::opened(const std::string& gameId) {
    onScreen = gameId;
    hidden = false;
    append(gameId, "open");
}

void GameHistory::closed(const std::string& gameId) {
    // Worked out before the state is cleared below: after open, hide, close, the hide has already
    // written the "close" line.
    const bool alreadyClosed = hidden && gameId == onScreen;
    if (gameId == onScreen) {
        onScreen.clear();
        hidden = false;
    }
    if (!alreadyClosed) append(gameId, "close");
}

void GameHistory::appHidden() {
    // A repeated call finds hidden set and writes no second line.
    if (onScreen.empty() || hidden) return;
    hidden = true;
    append(onScreen, "close");
}

void GameHistory::appShown() {
    if (onScreen.empty() || !hidden) return;
    hidden = false;
    append(onScreen, "open");
}

void GameHistory::append(const std::string& gameId, const char* event) const {
    const double now =
        clock ? clock()
              : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", now);
    const std::string line = "{\"game\": " + JsonText::quote(gameId) + ", \"event\": \"" + event +
                             "\", \"time\": " + time + "}\n";
    const std::string file = path();
    std::FILE* out = std::fopen(file.c_str(), "ab");
    if (!out) {
        ENGINE_LOGW("GameHistory", "%s cannot be written; the %s of %s is not recorded",
                    file.c_str(), event, gameId.c_str());
        return;
    }
    std::fputs(line.c_str(), out);
    std::fclose(out);
}
