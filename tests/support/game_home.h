#pragma once
#include <string>

// A private game home in a scratch folder, laid out as the game expects it:
// text.txt beside rooms/ and saves/, with saves/ entered as the working
// directory. Leaving ends the game in progress, frees the text table, puts the
// message panel back and removes the folder.
class GameHome {
public:
    // `text` is a text database fixture copied in as text.txt ("" for none).
    bool enter(const std::string& text);
    void leave();
    ~GameHome() { leave(); }

    std::string root;
    std::string rooms;
    std::string saves;

private:
    std::string old_cwd_;
};
