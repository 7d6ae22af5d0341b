// The lines of the progress pipe: bytes gathered into lines across reads, lines over the
// buffer's length cut, and each line read as a status word with an optional number.
#ifndef QF_COMPOSER_DIALOGS_PROGRESS_LINES_H
#define QF_COMPOSER_DIALOGS_PROGRESS_LINES_H

#include <functional>

// One line read as a word of at most 127 characters and an optional decimal number.
struct progress_word {
    int fields = 0; // 0 no word, 1 a word, 2 a word and a number
    char word[128] = "";
    int number = 0;
};

// Reads a line the way the tools write it.
progress_word parse_progress_line(const char *line);

class progress_lines {
public:
    // Size of the work buffer, terminator included.
    static const int buffer_size = 256;
    // Longest line kept whole, its line feed not counted.
    static const int line_limit = buffer_size - 2;

    progress_lines() { clear(); }
    // Forgets the bytes after the last line end.
    void clear();
    // Bytes the next read may bring: what the work buffer still holds room for.
    int room() const { return buffer_size - 1 - length_; }
    // Takes newly read bytes (at most room()) and hands each complete line, its line feed
    // removed, to on_line; the bytes after the last line feed wait for the next read. A line
    // that fills the buffer is handed on cut to line_limit bytes, and the rest of it, up to its
    // line feed, is dropped.
    void take(const char *data, int n, const std::function<void(const char *line)> &on_line);
    // The bytes after the last line end, terminated.
    const char *tail() const { return buffer_; }

private:
    char buffer_[buffer_size];
    int length_;
    // The rest of a cut line is being dropped.
    bool dropping_;
};

#endif
