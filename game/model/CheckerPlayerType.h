#pragma once
// The set-up of the next game (seats, computer level, board theme), filled in
// by the main menu and read by the playing scenes, and the theme chosen in
// the options, kept in the user-defaults store under "CurrentBoard".

#include <array>

class CheckerPlayerType {
public:
    // The shared instance, created on first use with every field 0. Main
    // thread only.
    static CheckerPlayerType* sharedCheckerPlayeType();

    CheckerPlayerType() = default;

    // Seats run from 0 to 5; another seat is ignored and reads as 0.
    void setPlayer(int seat, int type);
    int typeOfPlayer(int seat) const;

    int numberOfPlayer() const { return numberOfPlayer_; }
    void setNumberOfPlayer(int n) { numberOfPlayer_ = n; }
    int AILevel() const { return AILevel_; }
    void setAILevel(int level) { AILevel_ = level; }
    int board() const { return board_; }
    void setBoard(int board) { board_ = board; }

    // The `BoardTheme` stored as "CurrentBoard" (0 when absent or outside
    // 0 to 2).
    void setBoardType(int theme);
    int boardType() const;

private:
    std::array<int, 6> playerType_{};
    int numberOfPlayer_ = 0;
    int AILevel_ = 0;
    int board_ = 0;
};
