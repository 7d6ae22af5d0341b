// The dialog server client: commands over the server's FIFOs in the user's pipe directory,
// after the directory and every FIFO have been checked to belong to that user.
#include "pipeline/com.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "support/support.h"

namespace {

// Sends one-shot commands and dialogs to a server through named pipes and turns its reply into an
// int. raise, update and send_command all end in run, which takes a one-byte number from the pipe
// "fd", then writes the command to "b" plus that number and reads replies from "m" plus it. A
// dialog goes on: a first reply line, the graphic, then a "Result:" line. set_name must succeed
// before any command, and set_image must come before a dialog that shows the caller's image. The
// order of the kinds matters, as raise and update index run's word table directly.
enum { kind_raise, kind_update, kind_dialog };

const char field_end = '\x01';
// POSIX writes of up to PIPE_BUF bytes, which is at least 512, go into a pipe whole or not at all,
// so write_pieces never has to resume a half-written piece.
const int piece_size = 512;

// The monotonic clock keeps deadlines right when the system time is changed during a wait.
int64_t now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits until fd is ready for events, going on after interruptions with the time left:
// 1 ready, 0 time-out or failure.
int wait_for(int fd, short events, int timeout_ms)
{
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        // Recomputed on each pass, so repeated signals cannot stretch the wait. At 0 poll still
        // checks once without blocking.
        int64_t left = deadline - now_ms();
        if (left < 0)
            left = 0;
        struct pollfd p = {fd, events, 0};
        int r = poll(&p, 1, int(left));
        if (r > 0)
            return 1;
        if (r == 0 || errno != EINTR)
            return 0;
    }
}

// Reads one line (up to a zero byte or line feed) within the time limit: its length plus
// one; 0 when none came; -2 when it did not fit the buffer (read off all the same); -1 for a
// read error.
int read_line(int fd, char *buf, int size, int timeout_ms)
{
    // One deadline covers the whole line, so bytes that trickle in do not restart the limit.
    // Reading byte by byte leaves whatever follows the line end in the pipe for the next call. An
    // empty line returns 1, which keeps it apart from 0 for nothing received.
    int64_t deadline = now_ms() + timeout_ms;
    int n = 0;
    bool too_long = false;
    for (;;) {
        char c;
        ssize_t r = ::read(fd, &c, 1);
        if (r == 1) {
            if (c == 0 || c == '\n')
                break;
            // One place stays free for the closing zero: a buffer of 16 keeps 15 characters.
            // Further ones are still read, so the rest of a long line is not taken for the next
            // reply.
            if (n + 1 < size)
                buf[n++] = c;
            else
                too_long = true;
            continue;
        }
        // End of file, which on a FIFO means that no writer has it open. Text received so far
        // counts as a complete line.
        if (r == 0) {
            if (n == 0 && !too_long)
                return 0;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return -1;
        int64_t left = deadline - now_ms();
        if (left <= 0 || !wait_for(fd, POLLIN, int(left)))
            return 0;
    }
    buf[n] = 0;
    return too_long ? -2 : n + 1;
}

// "Result:%d" exactly, the number within the range of an int: 1 with the value.
int parse_result(const char *line, int *value)
{
    if (std::strncmp(line, "Result:", 7) != 0)
        return 0;
    const char *p = line + 7;
    // strtol itself would skip blanks and take a plus sign, so the first character is checked
    // here: "Result:-3" gives -3, while "Result: 3", "Result:+3" and "Result:" are refused.
    const char *digits = (*p == '-') ? p + 1 : p;
    if (*digits < '0' || *digits > '9')
        return 0;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would spoil
    // a good number.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (errno == ERANGE || *end != 0 || v < INT_MIN || v > INT_MAX)
        return 0;
    *value = int(v);
    return 1;
}

// Length of text cut to at most limit bytes without splitting a UTF-8 character.
size_t cut_length(const char *text, size_t limit)
{
    size_t n = std::strlen(text);
    if (n <= limit)
        return n;
    n = limit;
    // text[n] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx) the cut
    // would fall inside a character, so it moves back: bytes 61 C3 A9 with limit 2 are cut to 1.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        n--;
    return n;
}

// Builds word, then each text followed by the field end, into out (command_max bytes). A
// field end inside a text becomes a blank; texts are shortened, the longest first, until the
// whole command fits. Returns the command's length.
int build_command(char *out, const char *word, const char *const *texts, int count)
{
    // Room left for the texts after the closing zero, the word, its field end and one field end
    // per text.
    int avail = com::command_max - 1 - int(std::strlen(word)) - 1 - count;
    size_t lengths[5];
    size_t longest = 0;
    for (int i = 0; i < count; i++) {
        lengths[i] = std::strlen(texts[i]);
        if (lengths[i] > longest)
            longest = lengths[i];
    }
    // The largest common cap under which all texts fit.
    size_t cap = longest;
    auto total = [&](size_t limit) {
        size_t sum = 0;
        for (int i = 0; i < count; i++)
            sum += lengths[i] < limit ? lengths[i] : limit;
        return sum;
    };
    // Lowers the cap one byte at a time, so texts shorter than it stay whole. With room for 10
    // bytes and lengths 3 and 12 it stops at 7, and only the second text is cut.
    while (cap > 0 && total(cap) > size_t(avail > 0 ? avail : 0))
        cap--;
    int n = 0;
    for (const char *w = word; *w; w++)
        out[n++] = *w;
    out[n++] = field_end;
    for (int i = 0; i < count; i++) {
        size_t len = cut_length(texts[i], cap);
        for (size_t k = 0; k < len; k++)
            out[n++] = texts[i][k] == field_end ? ' ' : texts[i][k];
        out[n++] = field_end;
    }
    out[n] = 0;
    return n;
}

// Opens a server FIFO without following a link and checks that it is a FIFO of the user.
int open_fifo(const char *path, int flags, unsigned uid)
{
    // Without O_NONBLOCK, opening a FIFO for reading would hang until a writer appears. O_NOFOLLOW
    // makes a link as the last path component fail with ELOOP.
    int fd = ::open(path, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            g_os->printerror("com: a link where a pipe of the dialog server should be:");
            g_os->printlog_text(path);
        }
        return -1;
    }
    struct stat st;
    // Checks the open descriptor and not the path, so the result holds for the very object that is
    // read or written later.
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != uid) {
        g_os->printerror("com: not a pipe of the user's dialog server:");
        g_os->printlog_text(path);
        ::close(fd);
        errno = EPERM;
        return -2;
    }
    return fd;
}

// Writes data in pieces of at most 512 bytes, each after waiting for room: the bytes of the
// last piece, or -4 when a piece could not be written.
int write_pieces(int fd, const uint8_t *data, int length, int timeout_ms)
{
    int last = 0;
    while (length > 0) {
        int piece = length < piece_size ? length : piece_size;
        if (!wait_for(fd, POLLOUT, timeout_ms))
            return QF_NO_MEMORY;
        ssize_t n = ::write(fd, data, size_t(piece));
        // The descriptor is non-blocking, so a full pipe gives an error here and not a wait. On
        // success 1200 bytes go out as 512, 512 and 176, and 176 is returned.
        if (n != piece)
            return QF_NO_MEMORY;
        last = piece;
        data += piece;
        length -= piece;
    }
    return last;
}

} // namespace

com::com()
    : ack_timeout_ms(2500), piece_timeout_ms(800), answer_timeout_ms(1800 * 1000), image_width(0),
      image_height(0), image(nullptr), name_refused(0)
{
    name[0] = 0;
}

// The name is used both as a directory component and as the account name in check_directory. A
// refused name blocks every command until a later call succeeds.
int com::set_name(const char *n)
{
    if (g_os->check_name_component(n ? n : "", "com::set_name") != 0) {
        name[0] = 0;
        name_refused = 1;
        return -1;
    }
    support::safe_strncpy(name, n, sizeof(name));
    name_refused = 0;
    return 0;
}

// Keeps only the pointer: the pixels, four bytes each, must stay valid until the dialog that sends
// them has returned.
void com::set_image(int width, int height, const uint8_t *pixels)
{
    image_width = width;
    image_height = height;
    image = pixels;
}

// Builds a 7-byte header, "BMP" with width and height as 16-bit values, high byte first, followed
// by the pixels. For 640 x 480 the header ends in 02 80 01 E0 and the length is 1228807. The
// caller frees the buffer with g_support->memfree; on null the length is 0.
uint8_t *com::create_image_buffer(int *length)
{
    *length = 0;
    if (!image || image_width <= 0 || image_height <= 0 || image_width > image_side_max ||
        image_height > image_side_max)
        return nullptr;
    uint64_t size = 7 + uint64_t(image_width) * uint64_t(image_height) * 4;
    if (size > 0x7FFFFFFF)
        return nullptr;
    uint8_t *buf = static_cast<uint8_t *>(g_support->memalloc(uint32_t(size), "com::create_image_buffer (buffer)"));
    if (!buf)
        return nullptr;
    buf[0] = 'B';
    buf[1] = 'M';
    buf[2] = 'P';
    buf[3] = uint8_t(image_width >> 8);
    buf[4] = uint8_t(image_width);
    buf[5] = uint8_t(image_height >> 8);
    buf[6] = uint8_t(image_height);
    std::memcpy(buf + 7, image, size_t(size - 7));
    *length = int(size);
    return buf;
}

// The pipe directory must be the user's own real directory that nobody else can write.
int com::check_directory(char *dir, unsigned *uid)
{
    struct passwd pw, *found = nullptr;
    char pwbuf[4096];
    if (getpwnam_r(name, &pw, pwbuf, sizeof(pwbuf), &found) != 0 || !found) {
        g_os->printerror("com: no such user for the pipe directory:");
        g_os->printlog_text(name);
        return -1;
    }
    *uid = found->pw_uid;
    struct stat st;
    const char *why = nullptr;
    // lstat does not follow links, so a link to a directory is refused as well.
    if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        why = "com: pipe directory is not a directory:";
    else if (st.st_uid != found->pw_uid)
        why = "com: pipe directory not owned by the user:";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = "com: pipe directory writable by others:";
    if (why) {
        g_os->printerror(why);
        g_os->printlog_text(dir);
        return -1;
    }
    return 0;
}

int com::raise(const char *text)
{
    const char *texts[] = {text ? text : ""};
    return run(kind_raise, 0, texts, 1);
}

int com::update()
{
    return run(kind_update, 0, nullptr, 0);
}

int com::send_command(int graphic, const char *text1, const char *text2, const char *text3,
                      const char *text4, const char *text5)
{
    const char *texts[] = {text1 ? text1 : "", text2 ? text2 : "", text3, text4, text5};
    int count = 2;
    // The first null among the last three texts ends the list, and later texts are not sent.
    while (count < 5 && texts[count])
        count++;
    return run(kind_dialog, graphic, texts, count);
}

int com::run(int kind, int graphic, const char *const *texts, int count)
{
    if (name_refused || !name[0]) {
        g_os->printerror("com: no usable pipe directory name");
        return -1;
    }
    if (kind == kind_dialog) {
        if (graphic < 0 || graphic > 9) {
            g_os->printerror("com::send_command: graphic %d not in 0..9", graphic);
            return -1;
        }
        // Checked before a pipe number is taken, so an oversized image leaves the server's pipes
        // untouched.
        if (graphic == 0 && image && (image_width > image_side_max || image_height > image_side_max)) {
            g_os->printerror("com::send_command: image of %d x %d pixels too large", image_width, image_height);
            return -1;
        }
    }
    char dir[QF_PATH_MAX], path[QF_PATH_MAX];
    g_os->get_var_dir(dir);
    os_class::append_path(dir, "quillforge");
    os_class::append_path(dir, name);

    support::safe_strncpy(path, dir, sizeof(path));
    os_class::append_path(path, "fd");
    unsigned uid = 0;
    // Only tests that the pipe can be opened, so a missing one is reported before the account and
    // directory checks. The number is read from the descriptor opened after them.
    int free_fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (free_fd < 0) {
        g_os->printerror("Could not open freepipes pipe ");
        g_os->printlog_text(path);
        return -1;
    }
    ::close(free_fd);
    if (check_directory(dir, &uid) != 0)
        return -1;
    free_fd = open_fifo(path, O_RDONLY, uid);
    if (free_fd < 0) {
        g_os->printerror("Could not open freepipes pipe ");
        g_os->printlog_text(path);
        return -1;
    }
    unsigned char number = 0;
    // Reading removes the byte from the pipe, so no other client gets the same number. A byte of 7
    // leads to the pipes b7 and m7.
    ssize_t got = ::read(free_fd, &number, 1);
    ::close(free_fd);
    if (got != 1) {
        g_os->printerror("Could not get a free pipe");
        return -1;
    }

    char cmd_path[QF_PATH_MAX], reply_path[QF_PATH_MAX], file[16];
    support::safe_strncpy(cmd_path, dir, sizeof(cmd_path));
    std::snprintf(file, sizeof(file), "b%d", number);
    os_class::append_path(cmd_path, file);
    support::safe_strncpy(reply_path, dir, sizeof(reply_path));
    std::snprintf(file, sizeof(file), "m%d", number);
    os_class::append_path(reply_path, file);
    // On Linux, opening a FIFO for reading and writing succeeds even with no reader yet, where a
    // non-blocking write-only open would fail with ENXIO.
    int cmd_fd = open_fifo(cmd_path, O_RDWR, uid);
    if (cmd_fd < 0) {
        g_os->printerror("Could not open  pipe ");
        g_os->printlog_text(cmd_path);
        return -1;
    }
    int reply_fd = open_fifo(reply_path, O_RDONLY, uid);
    if (reply_fd < 0) {
        g_os->printerror("Could not open  pipe ");
        g_os->printlog_text(reply_path);
        ::close(cmd_fd);
        return -1;
    }

    static const char *const words[] = {"RAISE", "UPDATE", "DIALOG1", "DIALOG2", "DIALOG3", "DIALOG4"};
    // Dialogs carry 2 to 5 texts, which select DIALOG1 to DIALOG4; three texts give words[3],
    // DIALOG2.
    const char *word = kind == kind_dialog ? words[2 + count - 2] : words[kind];
    char command[command_max];
    int length = build_command(command, word, texts, count);
    // The closing zero is not sent. For raise and update the byte count is the return value:
    // "UPDATE" with its field end gives 7.
    int result = int(::write(cmd_fd, command, size_t(length)));
    if (result <= 0)
        result = -1;
    char line[answer_max];
    if (result > 0 && kind == kind_dialog && read_line(reply_fd, line, sizeof(line), ack_timeout_ms) > 0) {
        // A built-in graphic goes out as seven characters, "GFX3000" for 3; the range check in run
        // keeps the number to one digit.
        uint8_t gfx[8] = {'G', 'F', 'X', uint8_t('0' + graphic), '0', '0', '0', 0};
        int image_length = 0;
        uint8_t *message = graphic ? nullptr : create_image_buffer(&image_length);
        if (graphic || message) {
            int r = graphic ? write_pieces(cmd_fd, gfx, 7, piece_timeout_ms)
                            : write_pieces(cmd_fd, message, image_length, piece_timeout_ms);
            result = r;
        }
        if (message)
            g_support->memfree(message);
        if (result > 0) {
            // This wait uses the long limit, 30 minutes by default, against 2.5 seconds for the
            // first reply line.
            int r = read_line(reply_fd, line, sizeof(line), answer_timeout_ms);
            if (r > 0) {
                int value = 0;
                result = parse_result(line, &value) ? value : -1;
            } else if (r == -2) {
                g_os->printerror("com::send_command: answer line too long");
                result = -1;
            } else {
                // No answer line came, through time-out, end of file or a read error. The outcome
                // of this write does not change the result.
                ssize_t w = ::write(cmd_fd, "break\x01", 6);
                (void)w;
            }
        }
    }
    ::close(cmd_fd);
    ::close(reply_fd);
    return result;
}
