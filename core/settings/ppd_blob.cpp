// Binary blocks in PPD attributes: deflate at level 9 in chunks of 158 bytes, base64 through
// libcups, and the reader that inflates the joined chunks back.
#include "settings/ppd_blob.h"

#include <cstdlib>
#include <cstring>

#include <cups/cups.h>
#include <zlib.h>

#include "support/result_codes.h"

namespace {

// Base64 text of one chunk (158 bytes give 212 characters) and its terminator.
const int chunk_text_size = 4 * ((QF_BLOB_CHUNK + 2) / 3) + 1;
// Longest filter message line.
const size_t message_line = 1022;

int valid_request(const char *key, const void *data, size_t length)
{
    return key && key[0] && std::strlen(key) <= QF_BLOB_MAX_KEY && (data || length == 0) &&
           length <= QF_BLOB_MAX_SIZE;
}

// Where the entries of a series go: PPD lines into a file or filter messages on stderr.
class blob_sink {
public:
    blob_sink(FILE *out, int messages) : out_(out), messages_(messages) { line_[0] = 0; }

    // One entry: the key, the number and the text (nullptr for the closing entry).
    void entry(const char *key, unsigned number, const char *text)
    {
        char item[QF_BLOB_MAX_KEY + 16 + chunk_text_size];
        if (!messages_) {
            if (text)
                std::snprintf(item, sizeof(item), "*%s%04x: %s\n", key, number, text);
            else
                std::snprintf(item, sizeof(item), "*%s%04x:\n", key, number);
            put(item);
            return;
        }
        std::snprintf(item, sizeof(item), " %s%04x=%s", key, number, text ? text : "\"\"");
        if (std::strlen(line_) + std::strlen(item) > message_line)
            end_line();
        if (!line_[0])
            std::strcpy(line_, "PPD:");
        std::strcat(line_, item);
    }
    // Ends the series: the last message line goes out. 0 or -9.
    int finish()
    {
        if (messages_ && line_[0])
            end_line();
        if (std::fflush(out_) != 0)
            failed_ = 1;
        return failed_ ? QF_WRITE_FAILED : QF_OK;
    }

private:
    void end_line()
    {
        std::strcat(line_, "\n");
        put(line_);
        line_[0] = 0;
    }
    void put(const char *text)
    {
        if (std::fputs(text, out_) < 0)
            failed_ = 1;
    }

    FILE *out_;
    int messages_;
    int failed_ = 0;
    char line_[message_line + 2];
};

// Deflates data in chunks of at most 158 bytes until the end of the stream and hands each
// chunk's base64 text to the sink, then the closing entry.
int write_series(blob_sink *sink, const char *key, const void *data, size_t length)
{
    unsigned number = 0;
    int result = QF_OK;
    if (length > 0) {
        z_stream z;
        std::memset(&z, 0, sizeof(z));
        if (deflateInit(&z, 9) != Z_OK)
            return QF_NO_MEMORY;
        z.next_in = static_cast<Bytef *>(const_cast<void *>(data));
        z.avail_in = static_cast<uInt>(length);
        int ret = Z_OK;
        while (ret != Z_STREAM_END) {
            unsigned char chunk[QF_BLOB_CHUNK];
            z.next_out = chunk;
            z.avail_out = sizeof(chunk);
            ret = deflate(&z, Z_FINISH);
            if (ret != Z_OK && ret != Z_STREAM_END) {
                std::fprintf(stderr, "ERROR: deflate returned %d (%s)\n", ret,
                             z.msg ? z.msg : "");
                result = QF_FAILED;
                break;
            }
            int produced = static_cast<int>(sizeof(chunk) - z.avail_out);
            if (produced == 0)
                continue;
            char text[chunk_text_size];
            httpEncode64_2(text, sizeof(text), reinterpret_cast<const char *>(chunk), produced);
            sink->entry(key, number++, text);
        }
        deflateEnd(&z);
    }
    sink->entry(key, number, nullptr);
    int written = sink->finish();
    return result != QF_OK ? result : written;
}

} // namespace

int ppd_write_blob(FILE *out, const char *key, const void *data, size_t length)
{
    if (!out || !valid_request(key, data, length))
        return QF_FAILED;
    blob_sink sink(out, 0);
    return write_series(&sink, key, data, length);
}

int ppd_send_blob(const char *key, const void *data, size_t length)
{
    if (!valid_request(key, data, length))
        return QF_FAILED;
    blob_sink sink(stderr, 1);
    return write_series(&sink, key, data, length);
}

// The block lives in a PPD file, which libcups reads only through its deprecated PPD API.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

char *ppd_read_blob(ppd_file_t *ppd, const char *key, int *length)
{
    if (length)
        *length = 0;
    if (!ppd || !key || !key[0] || std::strlen(key) > QF_BLOB_MAX_KEY)
        return nullptr;
    char name[QF_BLOB_MAX_KEY + 8];
    std::snprintf(name, sizeof(name), "%s%04x", key, 0u);
    if (!ppdFindAttr(ppd, name, nullptr))
        return nullptr;

    size_t size = 256;
    char *buffer = static_cast<char *>(std::malloc(size + 1));
    if (!buffer)
        return nullptr;
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (inflateInit(&z) != Z_OK) {
        std::free(buffer);
        return nullptr;
    }
    size_t used = 0;
    int ended = 0;
    for (unsigned i = 0; !ended && i <= 0xFFFF; i++) {
        std::snprintf(name, sizeof(name), "%s%04x", key, i);
        ppd_attr_t *attr = ppdFindAttr(ppd, name, nullptr);
        if (!attr || !attr->value)
            break;
        unsigned char chunk[QF_BLOB_CHUNK + 1];
        int got = sizeof(chunk);
        if (!httpDecode64_2(reinterpret_cast<char *>(chunk), &got, attr->value) || got <= 0)
            break;
        z.next_in = chunk;
        z.avail_in = static_cast<uInt>(got);
        while (z.avail_in > 0) {
            if (used == size) {
                // Doubling: growing a block of up to 16 MiB by 2 KiB steps would copy it
                // thousands of times.
                size_t grown = 2 * size;
                if (grown > QF_BLOB_MAX_SIZE && size < QF_BLOB_MAX_SIZE)
                    grown = QF_BLOB_MAX_SIZE;
                if (grown > QF_BLOB_MAX_SIZE) {
                    // Larger than any block a series may carry: refused as a whole.
                    std::fprintf(stderr, "ERROR: PPD block %s larger than %d bytes\n", key,
                                 QF_BLOB_MAX_SIZE);
                    inflateEnd(&z);
                    std::free(buffer);
                    return nullptr;
                }
                char *bigger = static_cast<char *>(std::realloc(buffer, grown + 1));
                if (!bigger) {
                    inflateEnd(&z);
                    std::free(buffer);
                    return nullptr;
                }
                buffer = bigger;
                size = grown;
            }
            z.next_out = reinterpret_cast<Bytef *>(buffer + used);
            z.avail_out = static_cast<uInt>(size - used);
            int ret = inflate(&z, Z_NO_FLUSH);
            used = size - z.avail_out;
            if (ret == Z_STREAM_END) {
                ended = 1;
                break;
            }
            if (ret != Z_OK && ret != Z_BUF_ERROR) {
                std::fprintf(stderr, "ERROR: inflate returned %d (%s)\n", ret,
                             z.msg ? z.msg : "");
                break;
            }
            if (ret == Z_BUF_ERROR && z.avail_out > 0)
                break;
        }
    }
    inflateEnd(&z);
    buffer[used] = 0;
    if (length)
        *length = static_cast<int>(used);
    return buffer;
}

#pragma GCC diagnostic pop
