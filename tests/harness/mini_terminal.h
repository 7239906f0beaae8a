// A terminal of just the controls the frame writer uses, to replay its
// frames and compare what a terminal would show with screen memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/screen_memory.h"
#include "platform/sgr.h"

// The rendition a terminal keeps while it receives SGR, as texts of the
// colour parameters ("93", "5;227", "2;255;255;85").
struct Rendition {
    std::string foreground, background;
    bool bold = false, blink = false, reverse = false, underline = false;
    bool operator==(const Rendition&) const = default;
};

// A terminal of just the controls the writer uses: CUP, CUF, ED, SGR,
// DECSTBM with index and reverse index (blanked rows in the current
// rendition, as xterm and tmux fill them), UTF-8 text with the wrap pending
// after the last column; private modes and DECSCUSR are ignored.
struct MiniTerminal {
    char32_t chars[kScreenRows][kScreenColumns];
    Rendition look[kScreenRows][kScreenColumns];
    int row = 0, column = 0;
    int top = 0, bottom = kScreenRows - 1;
    Rendition current;

    MiniTerminal() { EraseRows(0, kScreenRows - 1); }
    void EraseRows(int from, int to) {
        for (int r = from; r <= to; ++r)
            for (int c = 0; c < kScreenColumns; ++c) {
                chars[r][c] = U' ';
                look[r][c] = current;
            }
    }
    void Apply(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b && (bytes[i + 1] == 'D' || bytes[i + 1] == 'M')) {
                Index(bytes[i + 1] == 'D');
                i += 2;
                continue;
            }
            if (b == 0x1b) {
                ASSERT_EQ(bytes[i + 1], '[');
                size_t end = i + 2;
                while (!(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
                Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
                continue;
            }
            char32_t ch = b;
            int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (length > 1) {
                ch = b & (0x7F >> length);
                for (int k = 1; k < length; ++k) ch = (ch << 6) | (bytes[i + k] & 0x3F);
            }
            i += static_cast<size_t>(length);
            ASSERT_LT(column, kScreenColumns) << "text written beyond the last column";
            chars[row][column] = ch;
            look[row][column] = current;
            ++column;
        }
    }
    void Index(bool up) {
        ASSERT_EQ(row, up ? bottom : top) << "index away from the region's edge";
        int from = up ? top + 1 : top, to = up ? top : top + 1, count = bottom - top;
        std::memmove(chars[to], chars[from], sizeof chars[0] * static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            int r = up ? k : count - 1 - k;
            for (int c = 0; c < kScreenColumns; ++c) look[to + r][c] = look[from + r][c];
        }
        EraseRows(up ? bottom : top, up ? bottom : top);
    }
    void Sgr(const std::string& params) {
        std::vector<std::string> p;
        size_t at = 0;
        do {
            size_t end = params.find(';', at);
            p.push_back(params.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? std::string::npos : end + 1;
        } while (at != std::string::npos);
        for (size_t k = 0; k < p.size(); ++k) {
            int n = p[k].empty() ? 0 : std::stoi(p[k]);
            if (n == 0)
                current = Rendition{};
            else if (n == 1)
                current.bold = true;
            else if (n == 5)
                current.blink = true;
            else if (n == 25)
                current.blink = false;
            else if (n == 7)
                current.reverse = true;
            else if (n == 4)
                current.underline = true;
            else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97))
                current.foreground = p[k];
            else if (n >= 40 && n <= 47)
                current.background = p[k];
            else if (n == 38 || n == 48) {
                size_t count = p[k + 1] == "5" ? 2 : 4;
                std::string colour = p[k + 1];
                for (size_t j = 2; j <= count; ++j) colour += ";" + p[k + j];
                (n == 38 ? current.foreground : current.background) = colour;
                k += count;
            } else {
                ADD_FAILURE() << "unexpected SGR " << params;
            }
        }
    }
    void Control(const std::string& params, char final) {
        if (!params.empty() && params[0] == '?') return;
        if (final == 'H') {
            int r = 1, c = 1;
            if (!params.empty()) std::sscanf(params.c_str(), "%d;%d", &r, &c);
            row = r - 1;
            column = c - 1;
        } else if (final == 'C') {
            column += params.empty() ? 1 : std::stoi(params);
        } else if (final == 'J') {
            EraseRows(0, kScreenRows - 1);
        } else if (final == 'm') {
            Sgr(params);
        } else if (final == 'r') {
            int t = 1, b = kScreenRows;
            if (!params.empty()) std::sscanf(params.c_str(), "%d;%d", &t, &b);
            top = t - 1;
            bottom = b - 1;
            row = column = 0;
        } else if (final != 'q') {
            ADD_FAILURE() << "unexpected control " << final;
        }
    }
};

// What each depth must show for an attribute, written out independently of
// the writer: the VGA values, their nearest 256-colour entries, the ANSI order.
Rendition Expected(uint8_t attr, ColourDepth depth);

// The first cell where the terminal differs from screen memory (a blank
// compared by its background only) or its cursor from the screen's, as a
// text; empty when it shows the screen exactly.
std::string Mismatch(const MiniTerminal& terminal, ColourDepth depth);
