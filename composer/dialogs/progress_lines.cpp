// Progress lines: the work buffer keeps the unfinished line between reads; a line longer than
// the buffer is cut, so a writer of long lines can never stop the reading.
#include "dialogs/progress_lines.h"

#include <cstdio>
#include <cstring>

progress_word parse_progress_line(const char *line)
{
    progress_word w;
    int n = std::sscanf(line, "%127s %d", w.word, &w.number);
    w.fields = n < 0 ? 0 : n;
    return w;
}

void progress_lines::clear()
{
    buffer_[0] = 0;
    length_ = 0;
    dropping_ = false;
}

void progress_lines::take(const char *data, int n, const std::function<void(const char *line)> &on_line)
{
    if (n > room())
        n = room();
    for (int i = 0; i < n; i++) {
        const char c = data[i];
        if (dropping_) {
            dropping_ = c != '\n';
            continue;
        }
        if (c == '\n') {
            buffer_[length_] = 0;
            on_line(buffer_);
            length_ = 0;
            continue;
        }
        buffer_[length_++] = c;
        if (length_ > line_limit) {
            // No line feed within the buffer: the line is cut and its rest dropped.
            buffer_[line_limit] = 0;
            on_line(buffer_);
            length_ = 0;
            dropping_ = true;
        }
    }
    buffer_[length_] = 0;
}
