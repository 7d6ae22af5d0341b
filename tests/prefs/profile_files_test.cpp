// Tests of the classification of profile list files: ICC profiles with and without the
// private tag, profile data, CGATS and other files, and the description of real profiles.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "colour/icc.h"
#include "common/test_env.h"
#include "prefs/profile_files.h"

namespace {

using namespace profile_files;

// A plain sRGB profile written by Little CMS.
bool save_srgb(const std::string &path)
{
    // The handle is checked before use and closed whether or not saving worked, so the caller only
    // has to look at the result.
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    const bool saved = profile && cmsSaveProfileToFile(profile, path.c_str());
    if (profile)
        cmsCloseProfile(profile);
    return saved;
}

class profile_files_test : public qf_test::env_test {
protected:
    // A test profile with the private tag holding text under the tag name.
    std::string tagged_profile(const std::string &text, const char *name)
    {
        const std::string plain = env_->path("plain.icc");
        // The counter gives every call its own output file, because several cases use the same tag
        // name and would otherwise overwrite each other. The untagged source can be shared since
        // it is the same each time.
        const std::string out =
            env_->path("tagged" + std::to_string(++made_) + "_" + name + ".icc");
        EXPECT_TRUE(save_srgb(plain));
        EXPECT_EQ(icc::file_append_morv_tag(plain.c_str(), out.c_str(),
                                            (uint32_t)text.size(),
                                            (const unsigned char *)text.c_str()),
                  0);
        // The library function writes the name "twel", so any other name has to be patched into
        // the finished file.
        if (strcmp(name, "twel") != 0) {
            std::ifstream in(out, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            // The tag data start with the type "ui08", four zero bytes and then the name, which
            // puts the name at offset 8. The explicit length of 12 is needed because a plain C
            // string would end at the first zero byte.
            const size_t head = bytes.find(std::string("ui08\0\0\0\0twel", 12));
            EXPECT_NE(head, std::string::npos);
            // EXPECT does not stop the function, and npos + 8 would wrap round to 7 and overwrite
            // bytes in the profile header. The replacement has the same four characters in length,
            // so all offsets in the file stay valid.
            if (head != std::string::npos)
                bytes.replace(head + 8, 4, name);
            EXPECT_TRUE(qf_test::write_file(out, bytes));
        }
        return out;
    }
    int made_ = 0;
};

TEST_F(profile_files_test, ClassifiesEachKindOfFile)
{
    const std::string plain = env_->path("plain_only.icc");
    ASSERT_TRUE(save_srgb(plain));
    const std::string cgats = env_->path("m.txt");
    ASSERT_TRUE(qf_test::write_file(cgats, "NUMBER_OF_FIELDS 6\nBEGIN_DATA_FORMAT\n"
                                           "RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
                                           "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 2 3 4 5 6\nEND_DATA\n"));
    // A section called CGATS does not make this a measurement file; the header line decides, and
    // the expected type is that of profile data.
    const std::string other = env_->path("other.txt");
    ASSERT_TRUE(qf_test::write_file(other, "[Tintwell_Profile]\n[CGATS]\nName=\"x\"\n"));
    const std::string profiler = "[Tintwell_Profile]\n\n[Paper]\nUser=\"u\"\n";
    struct {
        // Result and type are separate answers. The internal profile fails with -29 yet still
        // reports type 4 and its tag, while a missing file gives 0 and the type of profile data,
        // so a result of 0 does not prove that the file exists.
        const char *name;
        std::string path;
        int result, type, plain_icc, exported, converted, has_tag;
        bool temp;
    } cases[] = {
        {"plain ICC", plain, 0, 2, 1, 0, 0, 0, false},
        {"profiler tag", tagged_profile(profiler, "twel"), 0, 5, 0, 0, 0, 1, true},
        {"exported tag", tagged_profile(profiler, "qexp"), 0, 6, 1, 1, 0, 1, true},
        {"internal", tagged_profile("[Internal_Profile]\n", "twel"), -29, 4, 0, 0, 0, 1, false},
        {"unknown tag data", tagged_profile("[Other]\n", "twel"), 0, 0, 0, 0, 0, 1, true},
        {"measurement", cgats, 0, 7, 0, 0, 1, 0, true},
        {"profile data", other, 0, 1, 0, 0, 0, 0, false},
        {"missing", env_->path("none.icc"), 0, 1, 0, 0, 0, 0, false},
    };
    for (const auto &c : cases) {
        datafile_info info;
        EXPECT_EQ(get_datafile_info(c.path.c_str(), &info), c.result) << c.name;
        EXPECT_EQ(info.type, c.type) << c.name;
        EXPECT_EQ(info.plain_icc, c.plain_icc) << c.name;
        EXPECT_EQ(info.exported, c.exported) << c.name;
        EXPECT_EQ(info.converted, c.converted) << c.name;
        EXPECT_EQ(info.has_tag, c.has_tag) << c.name;
        // The name is copied because the check after the release still needs it to see that the
        // file is gone.
        const std::string temp = info.temp_file;
        EXPECT_EQ(!temp.empty() && qf_test::exists(temp), c.temp) << c.name;
        if (c.temp) {
            // Created in the temporary directory, never beside the classified file.
            EXPECT_NE(temp.substr(0, temp.rfind('/')), env_->root()) << c.name;
            // A measurement file is converted, and its single data set gives Numdata=1. For tagged
            // profiles the temporary file holds exactly the text of the tag.
            if (c.type == 7)
                EXPECT_NE(qf_test::read_file(temp).find("Numdata=1"), std::string::npos);
            else
                EXPECT_EQ(qf_test::read_file(temp), c.type == 0 ? "[Other]\n" : profiler);
        }
        // The release is called for every case, including those that have no temporary file or
        // that failed.
        release_datafile_info(&info);
        EXPECT_FALSE(!temp.empty() && qf_test::exists(temp)) << c.name;
        EXPECT_EQ(info.profile, nullptr);
    }
}

// The texts Little CMS reads from a profile: description, copyright, colour space and date.
struct lcms_texts {
    std::string description, copyright, space;
    struct tm date;
};

bool read_with_lcms(const char *path, lcms_texts *out)
{
    cmsHPROFILE profile = cmsOpenProfileFromFile(path, "r");
    if (!profile)
        return false;
    char buf[1024];
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buf, sizeof buf);
    out->description = buf;
    cmsGetProfileInfoASCII(profile, cmsInfoCopyright, "en", "US", buf, sizeof buf);
    out->copyright = buf;
    // Anything other than CMYK is taken as RGB, which is enough for the three profiles compared
    // below.
    out->space = cmsGetColorSpace(profile) == cmsSigCmykData ? "CMYK" : "RGB";
    cmsGetHeaderCreationDateTime(profile, &out->date);
    cmsCloseProfile(profile);
    return true;
}

TEST_F(profile_files_test, DescribesRealProfilesAsLittleCmsReadsThem)
{
    // These profiles belong to system packages, so each one is used only if it is present and
    // Little CMS can open it.
    const char *profiles[] = {"/usr/share/color/icc/ghostscript/default_rgb.icc",
                              "/usr/share/color/icc/ghostscript/default_cmyk.icc",
                              "/usr/share/color/icc/colord/AdobeRGB1998.icc"};
    int described = 0;
    for (const char *path : profiles) {
        lcms_texts expected;
        if (access(path, R_OK) != 0 || !read_with_lcms(path, &expected))
            continue;
        profile_description d;
        ASSERT_EQ(describe_profile_file(path, &d), 0) << path;
        EXPECT_STREQ(d.text[1], "unknown");
        EXPECT_EQ(d.text[10], expected.space) << path;
        // The expected texts are cut to one less than the field size, which leaves room for the
        // terminating zero in the description.
        EXPECT_EQ(d.text[13], expected.description.substr(0, PROFILE_TEXT_SIZE - 1)) << path;
        EXPECT_EQ(d.text[14], expected.copyright.substr(0, PROFILE_TEXT_SIZE - 1)) << path;
        char date[48];
        // A struct tm counts years from 1900 and months from 0: a tm_year of 115 with tm_mon 0 and
        // tm_mday 15 gives "2015-01-15".
        snprintf(date, sizeof date, "%04d-%02d-%02d", expected.date.tm_year + 1900,
                 expected.date.tm_mon + 1, expected.date.tm_mday);
        EXPECT_STREQ(d.text[12], date) << path;
        described++;
    }
    // Without this the test would pass on a machine that has none of the profiles, although
    // nothing had been compared.
    if (described == 0)
        GTEST_SKIP() << "no ICC profiles installed";
}

TEST_F(profile_files_test, DescribesMeasurementFilesAndRefusesOthers)
{
    const std::string cgats = env_->path("m.txt");
    ASSERT_TRUE(qf_test::write_file(cgats, "NUMBER_OF_FIELDS 6\nBEGIN_DATA_FORMAT\n"
                                           "RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                                           "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 2 3 4 5 6\nEND_DATA\n"));
    profile_description d;
    ASSERT_EQ(describe_profile_file(cgats.c_str(), &d), 0);
    EXPECT_STREQ(d.text[10], "RGB");
    EXPECT_STREQ(d.text[13], "CGATS Descr");
    // The measurement file contains no date, so this is the default date of a description.
    EXPECT_STREQ(d.text[12], "2015-01-15");
    EXPECT_STREQ(d.text[0], "");
    EXPECT_EQ(describe_profile_file(env_->path("none").c_str(), &d), -5);
}

} // namespace
