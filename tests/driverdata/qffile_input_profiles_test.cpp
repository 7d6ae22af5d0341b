// Tests of the linearisation curves of profile data files, the input colour space profile
// names and paths, the printer-settings blob of a profile, and the ink channel summary of a
// description scan.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "driverdata/job_fixture.h"
#include "settings/ini_class.h"

namespace {

using qf_test::job_description;
using qf_test::job_test;

// Looks for a fragment anywhere in the log, so a case may expect just part of a message. The text
// is a std::string, which must not be built from a null pointer; the tables below keep null
// messages for the successful cases, and those do not look at the log.
bool has(const std::string &log, const std::string &text)
{
    return log.find(text) != std::string::npos;
}

class profile_test : public job_test {
protected:
    // The cursor's file is released while the support object still exists.
    void TearDown() override
    {
        cursor.close();
        job_test::TearDown();
    }

    // Opens a file of the profiles directory into the cursor: the open result.
    int open_file(const std::string &name)
    {
        // Closing first lets one test read several files through the same cursor.
        cursor.close();
        return cursor.open(share("profiles/" + name).c_str());
    }

    ini_class cursor;
    // Zeroed once per test and then reused, so a second read starts with the values of the first
    // unless the test clears the record.
    linearization_record lin{};
};

TEST_F(profile_test, LinearizationCurvesOfProfileDataFiles)
{
    ASSERT_EQ(open_file("studio_satin_300.qfr"), 0);
    ASSERT_EQ(reader->read_linearization(&cursor, &lin, 1), 0) << env_->log();
    EXPECT_EQ(lin.mode, QF_LIN_DENSITY);
    ASSERT_EQ(lin.channel_count, 6);
    const int32_t ids[] = {4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(lin.channel[i], ids[i]);
        EXPECT_EQ(lin.curve_count[i], 17);
        // Starts at 1 because each point is compared with the one before it; equal neighbours are
        // allowed.
        for (int k = 1; k < 17; k++)
            EXPECT_GE(lin.curve[i][k], lin.curve[i][k - 1]);  // densities rise with the ink
    }
    EXPECT_EQ(lin.curve[0][16], 1000);
    EXPECT_EQ(lin.dtf_count, 0);
    ASSERT_EQ(open_file("office_recycled.qfr"), 0);
    ASSERT_EQ(reader->read_linearization(&cursor, &lin, 1), 0);
    EXPECT_EQ(lin.mode, QF_LIN_HVALUES);
    EXPECT_EQ(lin.channel_count, 4);
    EXPECT_EQ(lin.curve[0][0], 1000);  // H values of black fall
    EXPECT_EQ(lin.curve[3][0], 0);     // yellow's rise

    // With flag 1 the reader looks for the linearisation section itself. With flag 0 it reads the
    // section the cursor stands on and keeps the mode that the caller put into the record.
    struct lin_case {
        const char *what;
        std::string text;
        int flag;
        int32_t mode_in;
        int result;
        // Gamma=120 applies to all channels and Gamma_c=80 replaces it for c, the second channel,
        // which gives 120 and 80. Without a Gamma item both are 100, even index 1 where only one
        // channel is listed. count0 is the number of points of the first curve: 0 for gamma, 3 for
        // 950,600,150.
        int32_t mode, gamma0, gamma1, count0;
        const char *message;
    } cases[] = {
        {"gamma for all, one channel's own",
         "[Linearization]\nChannels=k,c\nDTF_Channels=w\nLinmode=gamma\nGamma=120\nGamma_c=80\n",
         1, 0, 0, QF_LIN_GAMMA, 120, 80, 0, nullptr},
        {"L values of the current section, mode from the caller",
         "[Color_Profile]\nChannels=k\nLValues_k=950,600,150\n", 0, QF_LIN_LVALUES, 0,
         QF_LIN_LVALUES, 100, 100, 3, nullptr},
        {"no linearisation section", "[Other]\n", 1, 0, 1, 0, 0, 0, 0,
         "qffile::read_linearization: no linearization section found"},
        {"no channels", "[Linearization]\nLinmode=Density\n", 1, 0, 1, 0, 0, 0, 0,
         "qffile::read_linearization: item channels not found"},
        {"no mode", "[Linearization]\nChannels=k\n", 1, 0, 1, 0, 0, 0, 0,
         "qffile::read_linearization: item linmode not found"},
        {"a curve missing", "[Linearization]\nChannels=k,m\nLinmode=Density\nDensity_k=1,2\n", 1,
         0, 1, 0, 0, 0, 0, "Density_m"},
    };
    for (const lin_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        ASSERT_TRUE(qf_test::write_file(share("profiles/gen.qfr"), c.text));
        ASSERT_EQ(open_file("gen.qfr"), 0);
        // Needed for the case with flag 0, which reads whatever section is current.
        cursor.first_section();
        // Clears what the previous case left, so the default gamma of 100 and a point count of 0
        // must come from this read. The mode is set afterwards, or the clearing would wipe it.
        std::memset(&lin, 0, sizeof(lin));
        lin.mode = c.mode_in;
        EXPECT_EQ(reader->read_linearization(&cursor, &lin, c.flag), c.result);
        // After a failure just the log is checked; nothing is expected of the record's contents.
        if (c.result == 0) {
            EXPECT_EQ(lin.mode, c.mode);
            EXPECT_EQ(lin.gamma[0], c.gamma0);
            EXPECT_EQ(lin.gamma[1], c.gamma1);
            EXPECT_EQ(lin.curve_count[0], c.count0);
        } else {
            EXPECT_TRUE(has(env_->log(), c.message)) << env_->log();
        }
    }
    // The white channel stands in DTF_Channels alone and has no HValues item, yet the read
    // succeeds: curves are asked of the ids in Channels. Channel k may be in both lists, and a
    // curve of a single point is accepted.
    ASSERT_TRUE(qf_test::write_file(share("profiles/gen.qfr"),
                                    "[Linearization]\nChannels=k\nDTF_Channels=w,k\n"
                                    "Linmode=Hvalues\nHValues_k=1\n"));
    ASSERT_EQ(open_file("gen.qfr"), 0);
    ASSERT_EQ(reader->read_linearization(&cursor, &lin, 1), 0);
    EXPECT_EQ(lin.dtf_count, 2);
    // The ids keep the order of the DTF_Channels item, so w comes first, with id 3.
    EXPECT_EQ(lin.dtf_channel[0], 3);
    EXPECT_EQ(lin.mode, QF_LIN_HVALUES);
}

TEST_F(profile_test, InputProfileNamesAndPaths)
{
    ASSERT_EQ(reader->open_description_file("Epson_PhotoStudio_6C", 0), 0);
    // Ids below 1000 are built in, 0 to 7 for RGB and 0 to 2 for CMYK; those from 1000 are looked
    // up in profiles.lst. The two kinds have separate entries there: 1003 is found as CMYK but not
    // as RGB. An id outside the built-in range gives -5, a missing entry -999.
    struct name_case {
        int cmyk;
        int32_t id;
        int result;
        const char *name;
        const char *message;
    } cases[] = {
        {0, 5, 0, "srgb.icc", nullptr},
        {0, 0, 0, "apple.icc", nullptr},
        {0, 7, 0, "eci.icc", nullptr},
        {1, 0, 0, "euro.icc", nullptr},
        {1, 2, 0, "toyo.icc", nullptr},
        {1, 3, -5, nullptr, "qffile::get_input_profile: cmyk id 3 out of range"},
        {0, 8, -5, nullptr, "qffile::get_input_profile: rgb id 8 out of range"},
        {0, -1, -5, nullptr, "qffile::get_input_profile: rgb id -1 out of range"},
        {0, 1002, 0, "widegamut.qfd", nullptr},
        {1, 1003, 0, "newsprint.qfd", nullptr},
        {0, 1003, -999, nullptr, "qffile::get_input_profile: input color space not found"},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cmyk) + "/" + std::to_string(c.id));
        env_->clear_log();
        char buf[QF_PATH_MAX] = "untouched";
        EXPECT_EQ(reader->get_input_profile(c.cmyk, c.id, buf), c.result);
        if (c.name) {
            EXPECT_STREQ(buf, c.name);
        } else {
            EXPECT_TRUE(has(env_->log(), c.message)) << env_->log();
        }
    }

    // The full path through the open list: the bundled input colour space file is an ICC
    // profile.
    char path[QF_PATH_MAX] = "untouched";
    // A built-in colour space succeeds without writing a path. A caller must therefore set the
    // buffer beforehand, or it can't tell this result from a found file.
    EXPECT_EQ(reader->find_input_profile_file(0, 5, path), 0);
    EXPECT_STREQ(path, "untouched");
    ASSERT_EQ(reader->find_input_profile_file(0, 1002, path), 0);
    EXPECT_EQ(std::string(path), share("profiles/widegamut.qfd"));
    std::string icc = qf_test::read_file(path);
    // An ICC header takes 128 bytes, with the colour space at offset 16 and the signature at 36.
    // The size is checked first because substr throws when its start lies past the end.
    ASSERT_GT(icc.size(), 128u);
    EXPECT_EQ(icc.substr(36, 4), "acsp");
    EXPECT_EQ(icc.substr(16, 4), "RGB ");
    EXPECT_EQ(reader->find_input_profile_file(1, 1002, path), -999);

    // A colour space without a file, or one whose file would leave the profiles directory.
    write_list("profiles.lst", "[Quillforge_Profile_List]\n[RGB1000]\nName=No file\n"
                               "[RGB1001]\nName=Out\nFile=../../outside\n");
    // The open lists don't follow changes on disk, so the new profiles.lst takes effect here.
    ASSERT_EQ(reader->reopen_lists(), 0);
    char buf[QF_PATH_MAX];
    env_->clear_log();
    EXPECT_EQ(reader->get_input_profile(0, 1000, buf), -999);
    EXPECT_TRUE(has(env_->log(), "qffile::get_input_profile: input color space filename not "
                                 "found"));
    // The entry exists and has a file name, but the name is refused, with the same result as a
    // missing one. The path lookup passes that failure on.
    EXPECT_EQ(reader->get_input_profile(0, 1001, buf), -999);
    EXPECT_EQ(reader->find_input_profile_file(0, 1001, buf), -999);
    EXPECT_TRUE(has(env_->log(), "refused name ../../outside"));
    // Without profiles.lst.
    remove_list("profiles.lst");
    ASSERT_EQ(reader->reopen_lists(), 0);
    // Cleared after reopening, so the message about profiles.lst that is expected next comes from
    // the lookup and not from reopen_lists, which succeeds without the list.
    env_->clear_log();
    EXPECT_EQ(reader->get_input_profile(0, 1002, buf), -5);
    EXPECT_TRUE(has(env_->log(), "qffile_class::open_description_file: could not open "
                                 "profiles.lst"));
    EXPECT_EQ(reader->find_input_profile_file(0, 1002, buf), -5);
    EXPECT_TRUE(has(env_->log(), "qffile::get_input_profile: external input profile but no "
                                 "profiles.lst"));
}

TEST_F(profile_test, PrinterSettingsBlobOfAProfile)
{
    unsigned char *blob = nullptr;
    // Start values that no valid length can have, so the checks below prove that both were
    // written.
    int32_t pub = -1, priv = -1;
    ASSERT_EQ(reader->get_windows_devmode(1001, &blob, &pub, &priv), 0) << env_->log();
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(pub, 96);
    EXPECT_EQ(priv, 64);
    // The public part comes first and the private part follows without a gap, so private data
    // starts at index 96 and the last byte is 96 + 63 = 159.
    for (int i = 0; i < 96; i++)
        ASSERT_EQ(blob[i], i);
    EXPECT_EQ(std::memcmp(blob + 96, "InkDesk D500 Office Recycled ", 29), 0);
    EXPECT_EQ(blob[96 + 63], 234);
    reader->free_windows_devmode(blob);
    // Freeing a null blob must be harmless, since failed calls hand one back.
    reader->free_windows_devmode(nullptr);

    // Profile1000 names the file that the cases write, Profile1001 has no File item, and
    // Profile1002 names a file that does not exist. No reopen_lists follows, yet the cases expect
    // the new entries to be seen.
    write_list("profiles.lst", "[Quillforge_Profile_List]\n"
                               "[Profile1000]\nName=A\nFile=blob\n[Profile1001]\nName=B\n"
                               "[Profile1002]\nName=C\nFile=none\n");
    // The lengths are checked before the data: 4 + 2147483647 does not fit in an int32_t. AAEC
    // decodes to three bytes, so a PublicLen of 6 needs a second line. In the last case the public
    // part is complete, which brings the reader to the private text AAE, whose three characters
    // are no full base64 group.
    struct blob_case {
        const char *what;
        int32_t profile;
        std::string file;
        const char *message;
    } cases[] = {
        {"no entry", 1009, "", "qffile::get_windows_devmode: no entry Profile1009"},
        {"no file entry", 1001, "", "qffile::get_windows_devmode: no File entry in Profile1001"},
        {"no profile file", 1002, "", "qffile::get_windows_devmode: no profile file"},
        {"no section", 1000, "[Tintwell_Profile]\n",
         "qffile::get_windows_devmode: no devmode section found"},
        {"no private length", 1000, "[Devmode]\nPublicLen=3\n",
         "qffile::get_windows_devmode: no private_len found"},
        {"a negative length", 1000, "[Devmode]\nPublicLen=-4\nPrivateLen=4\n",
         "qffile::get_windows_devmode: devmode length -4/4 out of range"},
        {"a huge length", 1000, "[Devmode]\nPublicLen=4\nPrivateLen=2147483647\n",
         "out of range"},
        {"a line missing", 1000, "[Devmode]\nPublicLen=6\nPrivateLen=0\nPublicData0=AAEC\n",
         "qffile_class::get_patchsample_table: missing PublicData table line"},
        {"bad base64", 1000, "[Devmode]\nPublicLen=3\nPrivateLen=3\nPublicData0=AAEC\n"
                             "PrivateData0=AAE\n",
         "qffile::get_windows_devmode: private devmode base64 decoding error"},
    };
    for (const blob_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        // An empty text means that the case fails before blob.qfr would be read.
        if (!c.file.empty()) {
            ASSERT_TRUE(qf_test::write_file(share("profiles/blob.qfr"), c.file));
        }
        // A non-null marker that is never dereferenced. It shows that a failing call resets the
        // pointer, so the caller has nothing to free.
        blob = reinterpret_cast<unsigned char *>(1);
        EXPECT_EQ(reader->get_windows_devmode(c.profile, &blob, &pub, &priv), -999);
        EXPECT_EQ(blob, nullptr);
        EXPECT_TRUE(has(env_->log(), c.message)) << env_->log();
    }
    // More data than the length: the decoder is told the room left.
    ASSERT_TRUE(qf_test::write_file(share("profiles/blob.qfr"),
                                    "[Devmode]\nPublicLen=2\nPrivateLen=1\nPublicData0=AAECAwQF\n"
                                    "PrivateData0=BwgJ\n"));
    // The public line decodes to the six bytes 0 to 5 and the private one to 7, 8, 9, but the
    // lengths 2 and 1 keep 0, 1 and 7. Finding 7 at index 2 proves that the private part is placed
    // by PublicLen and not by the decoded size.
    ASSERT_EQ(reader->get_windows_devmode(1000, &blob, &pub, &priv), 0);
    EXPECT_EQ(blob[1], 1);
    EXPECT_EQ(blob[2], 7);
    reader->free_windows_devmode(blob);
}

TEST_F(job_test, ScanSummarisesTheInksOfTheFirstCartridge)
{
    struct summary_case {
        const char *printer;
        int32_t channels, levels;
        int32_t first;
    } cases[] = {
        {"HP_InkDesk_D500", 4, 2, 4},
        {"Acme_LabJet_L2", 1, 2, 4},  // its colour data lies in its oem subdirectory
        {"Image_File", 3, 2, 5},      // contone cyan, magenta and yellow
    };
    for (const summary_case &c : cases) {
        SCOPED_TRACE(c.printer);
        ASSERT_EQ(open_and_scan(c.printer), 0) << env_->log();
        EXPECT_EQ(record->channel_count, c.channels);
        EXPECT_EQ(record->max_ink_levels, c.levels);
        if (c.channels) {
            EXPECT_EQ(record->channel_ids[0], c.first);
        }
        EXPECT_EQ(record->dtf_channel_count, 0);
        // The scan reads colour data for its summary but leaves no colour match object behind in
        // the reader.
        EXPECT_EQ(reader->get_colormatch(), nullptr);
        reader->close_description_file();
    }

    // A DTF printer: the white ink of its DTF paper's first mode. The paper's match section
    // is found by its name.
    write_colormatch("GEN", "[c300]\nChannels=K,C,M,Y\nBits=2\nLevels=0,50,100\n[plain]\n"
                            "[c_dtf]\nChannels=K,C,M,Y,R,B,W\nDtf_Channels=w\n[dtf]\n");
    // The mode's curves section c_dtf names w as its DTF channel, which gives the id 3. The
    // channel count stays 4, as in c300, although c_dtf lists seven channels, and the three values
    // of Levels=0,50,100 give three ink levels.
    write_description("Gen_Printer",
                      job_description("Epson", "[Paper1]\nName=Film\nMatch=dtf\nDTF=1\nParam=0\n"
                                               "Gamma=100\nSaturation=100\n"
                                               "[Mode0_1_0]\nQuality=0\nName=DTF\n"
                                               "Description=D\nApplicationDPI=300,300\n"
                                               "PrinterDPI=300,300\nCurves=c_dtf\nParam=0\n"));
    ASSERT_EQ(open_and_scan("Gen_Printer"), 0) << env_->log();
    EXPECT_EQ(record->channel_count, 4);
    EXPECT_EQ(record->max_ink_levels, 3);
    ASSERT_EQ(record->dtf_channel_count, 1);
    EXPECT_EQ(record->dtf_channel_ids[0], 3);
    EXPECT_EQ(record->dtf, 1);
}

} // namespace
