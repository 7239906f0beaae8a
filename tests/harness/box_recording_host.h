// A manual host that remembers the message of every error box the program
// waits on, in order, and whether a temporary file of a save was still there
// while it showed (a kill at that moment would leave it behind).
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/manual_host.h"
#include "platform/screen_memory.h"
#include "ui/text_utils.h"

class BoxRecordingHost : public ManualHost {
public:
    std::vector<std::string> boxes;
    bool temporaryFileDuringBox = false;

    bool WaitKey(int timeoutMs, PcKey& key) override {
        if (timeoutMs < 0 && ReadScreen(41, 8, 8) == "ERROR !!") {
            boxes.push_back(TrimRight(ReadScreen(22, 10, 45)));
            for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
                if (entry.path().filename().string().rfind(".tracvox-", 0) == 0) temporaryFileDuringBox = true;
        }
        return ManualHost::WaitKey(timeoutMs, key);
    }
    void Spaces(int n) {
        for (int i = 0; i < n; ++i) AddKey({false, ' '});
    }

private:
    // The text of a row, without leading blanks.
    static std::string ReadScreen(int column, int row, int length) {
        std::string text;
        for (int c = column; c < column + length; ++c) text += static_cast<char>(VideoReadChar(c, row));
        return text.substr(std::min(text.size(), text.find_first_not_of(' ')));
    }
};
