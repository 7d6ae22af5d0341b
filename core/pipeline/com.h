// The client of the desktop's dialog server: RAISE, UPDATE and dialogs with texts and an
// image or graphic over the server's named pipes, and the user's answer.
#ifndef QF_PIPELINE_COM_H
#define QF_PIPELINE_COM_H

#include <cstdint>

#include "system/os_class.h"

class com {
public:
    // Longest command, separators included.
    static constexpr int command_max = 256;
    // Longest answer line kept (a longer one is no answer).
    static constexpr int answer_max = 128;
    // Longest side of an image sent with a dialog.
    static constexpr int image_side_max = 65535;

    com();
    ~com() {}

    // The pipe directory's name (the user's name): one path component; a refused name makes
    // every later call fail with -1.
    int set_name(const char *name);
    // The image (width x height RGBA pixels, the caller's) sent with the next dialog.
    void set_image(int width, int height, const uint8_t *pixels);
    // RAISE with a text / UPDATE: the bytes written, -1 on failure.
    int raise(const char *text);
    int update();
    // A dialog of two to five texts (the first missing text ends the list): the user's result,
    // the bytes of the last write when no acknowledgement or answer came, -1 on failure, -4
    // when the graphic or image could not be sent. Graphic 1 to 9 selects a built-in graphic.
    int send_command(int graphic, const char *text1, const char *text2, const char *text3,
                     const char *text4, const char *text5);
    // The image message "BMP", big-endian width and height, RGBA rows, in a tagged block the
    // caller frees; nullptr (length 0) without an image or memory.
    uint8_t *create_image_buffer(int *length);

    // Waits in milliseconds: acknowledgement, each 512-byte piece, the answer.
    int ack_timeout_ms;
    int piece_timeout_ms;
    int answer_timeout_ms;

private:
    int run(int kind, int graphic, const char *const *texts, int count);
    int check_directory(char *dir, unsigned *uid);

    int image_width;
    int image_height;
    const uint8_t *image;
    char name[QF_PATH_MAX];
    int name_refused;
};

#endif
