// Tests of binary blocks in PPD attributes: round trips through libcups' PPD reader, the
// series format, an independent decoder (Python's zlib and base64), cupstestppd on the
// written file, the filter messages, refused requests, missing, corrupt and oversized series.
// The PPD file is read back through libcups' deprecated PPD API.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <zlib.h>

#include "common/test_env.h"
#include "settings/ppd_blob.h"

namespace {

const char key[] = "EXData";
// 36 characters: the longest key, whose lines reach the PPD limit of 255 characters.
const std::string long_key(36, 'K');

std::string base_ppd()
{
    return qf_test::read_file(std::string(QF_TEST_SOURCE_DIR) + "/ppd/data/test-photo.ppd");
}

std::string pseudo_random(size_t n)
{
    std::string s(n, '\0');
    unsigned state = 12345;
    for (size_t i = 0; i < n; i++) {
        state = state * 1103515245u + 12345u;
        s[i] = static_cast<char>(state >> 16);
    }
    return s;
}

class PpdBlob : public qf_test::env_test {
protected:
    // The series of data written by ppd_write_blob, as text.
    std::string series(const std::string &k, const std::string &data)
    {
        std::string path = env_->path("series.txt");
        FILE *f = std::fopen(path.c_str(), "w");
        EXPECT_EQ(0, ppd_write_blob(f, k.c_str(), data.data(), data.size()));
        std::fclose(f);
        return qf_test::read_file(path);
    }
    // A PPD file of the test printer with the series lines appended: its path.
    std::string ppd_with(const std::string &lines)
    {
        std::string path = env_->path("blob.ppd");
        qf_test::write_file(path, base_ppd() + lines);
        return path;
    }
    // Reads the block of key back from the PPD file at path through libcups.
    bool read_back(const std::string &path, const std::string &k, std::string *out)
    {
        ppd_file_t *ppd = ppdOpenFile(path.c_str());
        EXPECT_NE(nullptr, ppd) << ppdErrorString(ppdLastError(nullptr));
        if (!ppd)
            return false;
        int length = -1;
        char *block = ppd_read_blob(ppd, k.c_str(), &length);
        ppdClose(ppd);
        if (!block) {
            EXPECT_EQ(0, length);
            return false;
        }
        EXPECT_EQ(0, block[length]);
        out->assign(block, static_cast<size_t>(length));
        std::free(block);
        return true;
    }
};

TEST_F(PpdBlob, RoundTripsThroughLibcups)
{
    const std::string blocks[] = {"", "x", std::string(158, 'a'), pseudo_random(157),
                                  pseudo_random(5000), std::string(100000, '\0')};
    for (const std::string &data : blocks) {
        SCOPED_TRACE(data.size());
        std::string back;
        ASSERT_TRUE(read_back(ppd_with(series(key, data)), key, &back));
        EXPECT_EQ(data, back);
    }
}

TEST_F(PpdBlob, SeriesFormatAndIndependentDecoder)
{
    // An empty block is only the closing line.
    EXPECT_EQ("*EXData0000:\n", series(key, ""));

    // Incompressible data gives full chunks of 212 characters, numbered in lower-case
    // hexadecimal, and the closing line with the next number.
    std::string data = pseudo_random(1800);
    std::string text = series(key, data);
    EXPECT_NE(std::string::npos, text.find("\n*EXData000a: "));
    EXPECT_NE(std::string::npos, text.find("\n*EXData000b: "));
    EXPECT_EQ(std::string::npos, text.find("*EXData0010"));
    size_t last = text.rfind("*EXData");
    std::string closing = text.substr(last);
    EXPECT_EQ(closing.size(), std::string("*EXData0000:\n").size());
    EXPECT_EQ(':', closing[11]);

    // Python's zlib and base64 decode the joined chunks to the same bytes.
    std::string script = env_->path("decode.py");
    qf_test::write_file(script,
                        "import base64,sys,zlib\n"
                        "chunks=[l.split(': ',1)[1].strip() for l in open(sys.argv[1]) "
                        "if ': ' in l]\n"
                        "data=zlib.decompress(b''.join(base64.b64decode(c+'='*(-len(c)%4)) "
                        "for c in chunks))\n"
                        "open(sys.argv[2],'wb').write(data)\n");
    std::string in = env_->path("series.txt"), out = env_->path("decoded.bin");
    std::string cmd = "python3 '" + script + "' '" + in + "' '" + out + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    EXPECT_EQ(data, qf_test::read_file(out));
}

TEST_F(PpdBlob, CupstestppdAcceptsTheLongestKey)
{
    std::string data = pseudo_random(2000);
    std::string lines = series(long_key, data);
    size_t longest = 0;
    for (size_t at = 0, next; at < lines.size(); at = next + 1) {
        next = lines.find('\n', at);
        longest = std::max(longest, next - at);
    }
    EXPECT_EQ(255u, longest);
    std::string path = ppd_with(lines);
    std::string cmd = "cupstestppd -W all '" + path + "' >/dev/null 2>&1";
    EXPECT_EQ(0, std::system(cmd.c_str()));
    std::string back;
    ASSERT_TRUE(read_back(path, long_key, &back));
    EXPECT_EQ(data, back);
}

TEST_F(PpdBlob, RefusedRequestsWriteNothing)
{
    std::string path = env_->path("refused.txt");
    FILE *f = std::fopen(path.c_str(), "w");
    const std::string too_long(37, 'K');
    EXPECT_EQ(-999, ppd_write_blob(f, nullptr, "x", 1));
    EXPECT_EQ(-999, ppd_write_blob(f, "", "x", 1));
    EXPECT_EQ(-999, ppd_write_blob(f, too_long.c_str(), "x", 1));
    EXPECT_EQ(-999, ppd_write_blob(f, key, nullptr, 5));
    EXPECT_EQ(-999, ppd_write_blob(f, key, "x", QF_BLOB_MAX_SIZE + 1));
    EXPECT_EQ(-999, ppd_send_blob(key, nullptr, 5));
    std::fclose(f);
    EXPECT_EQ("", qf_test::read_file(path));
}

TEST_F(PpdBlob, MissingCorruptAndOversizedSeries)
{
    std::string data = pseudo_random(1000);
    std::string text = series(key, data);
    std::string back;
    // No series at all, and a missing first chunk: nothing.
    EXPECT_FALSE(read_back(ppd_with(""), key, &back));
    std::string no_first = text.substr(text.find("*EXData0001:"));
    EXPECT_FALSE(read_back(ppd_with(no_first), key, &back));

    // A missing chunk ends the series: what the chunks before it gave is kept.
    size_t cut = text.find("*EXData0002:");
    ASSERT_TRUE(read_back(ppd_with(text.substr(0, cut)), key, &back));
    EXPECT_GT(back.size(), 0u);
    EXPECT_LT(back.size(), data.size());
    EXPECT_EQ(data.substr(0, back.size()), back);

    // A block larger than 16 MiB is refused as a whole.
    std::string big(QF_BLOB_MAX_SIZE + 4096, 'z');
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(big.size())));
    uLongf packed_size = packed.size();
    ASSERT_EQ(Z_OK, compress2(packed.data(), &packed_size,
                              reinterpret_cast<const Bytef *>(big.data()), big.size(), 9));
    std::string lines;
    unsigned n = 0;
    for (uLongf at = 0; at < packed_size; at += QF_BLOB_CHUNK, n++) {
        char text64[300];
        int len = static_cast<int>(std::min<uLongf>(QF_BLOB_CHUNK, packed_size - at));
        httpEncode64_2(text64, sizeof(text64), reinterpret_cast<char *>(packed.data() + at), len);
        char line[400];
        std::snprintf(line, sizeof(line), "*EXData%04x: %s\n", n, text64);
        lines += line;
    }
    char closing[32];
    std::snprintf(closing, sizeof(closing), "*EXData%04x:\n", n);
    lines += closing;
    EXPECT_FALSE(read_back(ppd_with(lines), key, &back));
}

TEST_F(PpdBlob, FilterMessagesCarryTheSameSeries)
{
    std::string data = pseudo_random(4000);
    std::string path = env_->path("stderr.txt");
    int saved = dup(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 2);
    close(fd);
    int result = ppd_send_blob(key, data.data(), data.size());
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(0, result);

    // Every line is a "PPD:" message of at most 1022 characters; turned into PPD lines the
    // entries give the block back.
    std::string text = qf_test::read_file(path);
    std::string ppd_lines;
    size_t lines = 0;
    for (size_t at = 0, next; at < text.size(); at = next + 1) {
        next = text.find('\n', at);
        std::string line = text.substr(at, next - at);
        lines++;
        EXPECT_EQ(0u, line.find("PPD: ")) << line;
        EXPECT_LE(line.size(), 1022u);
        for (size_t e = line.find(' '); e != std::string::npos;) {
            size_t end = line.find(' ', e + 1);
            std::string entry = line.substr(e + 1, end == std::string::npos ? end : end - e - 1);
            size_t eq = entry.find('=');
            std::string value = entry.substr(eq + 1);
            ppd_lines += "*" + entry.substr(0, eq) + ":" +
                         (value == "\"\"" ? std::string() : " " + value) + "\n";
            e = end;
        }
    }
    EXPECT_GT(lines, 1u);
    EXPECT_NE(std::string::npos, text.find("=\"\"\n"));
    std::string back;
    ASSERT_TRUE(read_back(ppd_with(ppd_lines), key, &back));
    EXPECT_EQ(data, back);
}

} // namespace

#pragma GCC diagnostic pop
