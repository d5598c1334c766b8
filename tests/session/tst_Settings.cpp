// The settings file: the INI format as read and written, the player's and the
// lyric window's sections with their defaults, damaged files, the whole-file
// replacement, and where the file lives.

#include "support/AppTestSupport.h"

#include "session/IniFile.h"
#include "windows/LyricFormSettingsFile.h"
#include "session/SongMemory.h"
#include "session/Settings.h"
#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using namespace vendrel;
using namespace apptest;

namespace {

// Every field away from its default; the path holds blanks, a quote, an umlaut
// byte of the Windows code page and a trailing blank.
PlayerSettings Unusual()
{
    PlayerSettings S;
    S.Top = 412;
    // Both negative numbers have to keep their sign through the file. A window may lie left of the
    // screen's edge, and -1 is a port number that the written text must show as Out=-1.
    S.Left = -30;
    S.OutputPort = -1;
    // The trailing blank forces the writer to put quotes around the path, which already holds
    // quotes of its own. The single byte 0xFC is not valid UTF-8, so a conversion on the way to
    // the file or back would show as a difference.
    S.MidiFileName = "/home/anna/My Songs/\"Best\" of M\xFC" "ller.kar ";
    S.StartColor = 255;
    S.EndColor = 0xFFFFFF;
    S.AutoStart = true;
    S.OutClient = "USB Keys";
    S.OutPortName = "USB Keys MIDI 1";
    // The order of this list is SoundFont, AudioDriver, GainPercent, Reverb, Chorus. A field added
    // in the middle of SoundSettings would shift the values without any name here to show it.
    S.Sound = {"/home/anna/sf/My Piano.sf2", "jack", 250, false, false};
    S.PlayerVolumeOnly = true;
    S.PlayerVolume = 1234;
    S.RegisterFileTypes = false;
    S.AutoShow = true;
    S.LyricFont = {"Courier New", 20, 0x00FF00};
    return S;
}

} // namespace

// Qt Test calls the private slots as separate tests, and a slot whose name ends in _data fills the
// table for the slot it is named after, which then runs once per row. The class has no fields, so
// the tests pass nothing on to each other through it. Q_OBJECT in a .cpp file needs the generated
// .moc file included behind the last definition, or the slots are not found.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void firstStartGivesTheDefaults();
    void everyKeyRoundTripsInTheFilesOrder();
    void booleanKeysReadAnyIntegerButZeroAsTrue_data();
    void booleanKeysReadAnyIntegerButZeroAsTrue();
    void integerKeysFallBackToTheDefault_data();
    void integerKeysFallBackToTheDefault();
    void anUnknownAudioDriverIsAutomatic();
    void namesMatchWithoutCaseAndTheFirstDuplicateCounts();
    void valuesKeepTheirOuterBlanksAndQuotes();
    void aLineBreakInAValueAddsNoLines();
    void foreignLinesAreKeptAndNewKeysJoinTheirSection();
    void damagedOrForeignFilesGiveDefaults();
    void playerAndLyricWindowKeepEachOthersSections();
    void lyricWindowAdapterReadsAndWritesItsSection();
    void songEncodingsGoToTheSongMemory();
    void lyricStageSectionKeepsItsValuesInsideTheirRanges();
    void aFailedWriteLeavesTheOldFile();
    void aLinkedSettingsFileStaysALink();
    void settingsSitBesideTheProgramWhenItsFolderIsWritable();
    void readOnlyProgramFolderFallsBackToTheConfigFolder();
    void unreadableSettingsAreKeptAndNothingIsSaved_data();
    void unreadableSettingsAreKeptAndNothingIsSaved();
    void readOnlyProgramFolderCarriesItsSettingsOver_data();
    void readOnlyProgramFolderCarriesItsSettingsOver();
    void aLinkIsWrittenThroughOnlyToTheUsersOwnFile_data();
    void aLinkIsWrittenThroughOnlyToTheUsersOwnFile();
    void configFolderFollowsXdgConfigHome();
    void onlyAPortableCopyKeepsItsSettingsBesideIt_data();
    void onlyAPortableCopyKeepsItsSettingsBesideIt();
    void installedProgramsFolderGivesItsOldSettingsToTheConfigFolder();
    void aBuildFolderIsKnownByItsCMakeCache();
};

void TestSettings::firstStartGivesTheDefaults()
{
    TempDir Dir;
    const SettingsFile File(Dir / SettingsFileName);
    const PlayerSettings S = File.LoadPlayer();
    QCOMPARE(S.Top, 0);
    QCOMPARE(S.Left, 0);
    QCOMPARE(S.OutputPort, 0);
    QCOMPARE(S.MidiFileName, std::string());
    // In hex this is 0x8C8C8C and the next one 0xB4B4B4. Both are greys with three equal bytes, so
    // they look the same whichever end of the number holds red.
    QCOMPARE(S.StartColor, 9211020u);
    QCOMPARE(S.EndColor, 11842740u);
    QCOMPARE(S.AutoStart, false);
    QCOMPARE(S.AutoShow, false);
    QCOMPARE(S.RegisterFileTypes, true);
    QVERIFY(S.Sound == SoundSettings{});
    QCOMPARE(S.Sound.SoundFont, std::string());   // the system's General MIDI SoundFont
    QCOMPARE(S.Sound.AudioDriver, std::string());  // automatic
    QCOMPARE(S.Sound.GainPercent, 100);
    QVERIFY(S.Sound.Reverb && S.Sound.Chorus);
    QCOMPARE(S.PlayerVolumeOnly, false);   // the volume box drives the whole system's
    QCOMPARE(S.PlayerVolume, 65535);
    QCOMPARE(S.LyricFont.Name, std::string("Arial"));
    QCOMPARE(S.LyricFont.Size, 15);
    QCOMPARE(S.LyricFont.Color, 65535u);
    // The argument is the width to use when the file has none, so 665 comes back as the last
    // field. The list runs Top, Left, Height, Width, in the order of the keys in the section.
    QVERIFY(File.LoadLyricForm(665) == (LyricFormSettings{0, 0, 220, 665}));
    QVERIFY(!Exists(File.Path()));  // reading creates nothing
}

void TestSettings::everyKeyRoundTripsInTheFilesOrder()
{
    TempDir Dir;
    const SettingsFile File(Dir / SettingsFileName);
    File.SavePlayer(Unusual());
    QVERIFY(File.LoadPlayer() == Unusual());

    // The whole text is compared byte by byte, so the order of sections and keys, the CR LF line
    // ends and the spelling are all fixed here. The path gets outer quotes because it ends in a
    // blank, while the quotes inside it stay as they are. "USB Keys" has blanks only inside and
    // goes without. Colors are written in decimal: 0xFFFFFF becomes 16777215 and 0x00FF00 becomes
    // 65280.
    const std::string Expected = "[Position]\r\nTop=412\r\nLeft=-30\r\n"
                                 "[Midi]\r\nOut=-1\r\nOutClient=USB Keys\r\nOutPort=USB Keys MIDI 1\r\n"
                                 "SoundFont=/home/anna/sf/My Piano.sf2\r\nAudioDriver=jack\r\nGain=250\r\n"
                                 "Reverb=0\r\nChorus=0\r\nVolume=player\r\nPlayerVolume=1234\r\n"
                                 "[Pfad]\r\nMidi=\"/home/anna/My Songs/\"Best\" of M\xFC" "ller.kar \"\r\n"
                                 "[Color]\r\nStart=255\r\nEnd=16777215\r\n"
                                 "[Start]\r\nAuto=1\r\nRegisterFileTypes=0\r\n"
                                 "[Show]\r\nAuto=1\r\n"
                                 "[Songtext]\r\nFont=Courier New\r\nFontSize=20\r\nFontColor=65280\r\n";
    QCOMPARE(ReadAll(File.Path()), Expected);

    // Saving the defaults over it writes every key again, Booleans as 0.
    File.SavePlayer(PlayerSettings{});
    // The second save meets a file that already has all the keys. Each has to be replaced in its
    // place, since a key appended as a duplicate would be ignored on reading and the old value
    // would come back.
    QVERIFY(File.LoadPlayer() == PlayerSettings{});
    const std::string Text = ReadAll(File.Path());
    QVERIFY(Text.find("[Start]\r\nAuto=0\r\nRegisterFileTypes=1\r\n") != std::string::npos);
    // An empty path is written as a bare key without quotes, and it still has to overwrite the
    // long path from the first save.
    QVERIFY(Text.find("[Pfad]\r\nMidi=\r\n") != std::string::npos);
    QVERIFY(Text.find("Volume=system\r\nPlayerVolume=65535\r\n") != std::string::npos);
    // The write left nothing beside the file.
    QCOMPARE(Names(Dir.Path()), std::vector<std::string>{SettingsFileName});
}

void TestSettings::booleanKeysReadAnyIntegerButZeroAsTrue_data()
{
    QTest::addColumn<QString>("Value");
    QTest::addColumn<bool>("Expected");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("-7") << "-7" << true;
    QTest::newRow("hex $10") << "$10" << true;
    QTest::newRow("blanks around") << "  1  " << true;
    // Both keys under test have the default false, so this row and the two after it expect false
    // because the text is no number. In the row "0" the false is the value itself.
    QTest::newRow("empty: default") << "" << false;
    QTest::newRow("yes: default") << "yes" << false;
    QTest::newRow("true: default") << "true" << false;
}

void TestSettings::booleanKeysReadAnyIntegerButZeroAsTrue()
{
    QFETCH(QString, Value);
    QFETCH(bool, Expected);
    IniFile Ini;
    // The same key name, Auto, stands in two sections with different meanings. Giving both the
    // same text checks that each field is read by the same rule.
    Ini.SetText("[Start]\r\nAuto=" + Value.toStdString() + "\r\n[Show]\r\nAuto=" + Value.toStdString() + "\r\n");
    const PlayerSettings S = ReadPlayerSettings(Ini);
    QCOMPARE(S.AutoStart, Expected);
    QCOMPARE(S.AutoShow, Expected);
}

void TestSettings::integerKeysFallBackToTheDefault_data()
{
    QTest::addColumn<QString>("Section");
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QString>("Value");
    QTest::addColumn<int>("Expected");
    QTest::newRow("letters") << "Position" << "Top" << "abc" << 0;
    QTest::newRow("digits then letters") << "Position" << "Left" << "12abc" << 0;
    QTest::newRow("a fraction") << "Midi" << "Out" << "1.5" << 0;
    // The number does not fit into 32 bits and has to be refused as a whole. A reader that cut it
    // down to its low bits would give some other color instead of the default.
    QTest::newRow("beyond 32 bits") << "Color" << "Start" << "99999999999" << 9211020;
    QTest::newRow("a lone sign") << "Color" << "End" << "-" << 11842740;
    QTest::newRow("blanks around a number") << "Position" << "Top" << "  42  " << 42;
    QTest::newRow("negative") << "Position" << "Top" << "-40" << -40;
    QTest::newRow("hex with $") << "Songtext" << "FontColor" << "$FF" << 255;
    QTest::newRow("hex with 0x") << "Songtext" << "FontColor" << "0x00FF00" << 65280;
    QTest::newRow("font size not a number") << "Songtext" << "FontSize" << "big" << 15;
    // A size outside the accepted range gives the default 15 and is not moved to the nearest
    // limit: 0 and 100000 both end at 15, while 500 is taken as it stands.
    QTest::newRow("font size 0") << "Songtext" << "FontSize" << "0" << 15;
    QTest::newRow("font size gigantic") << "Songtext" << "FontSize" << "100000" << 15;
    QTest::newRow("font size 500") << "Songtext" << "FontSize" << "500" << 500;
    QTest::newRow("gain 0") << "Midi" << "Gain" << "0" << 100;
    // 400 is the highest gain taken. One more, 401, falls back to 100 instead of staying at 400,
    // so a mistyped gain does not end at the loudest setting.
    QTest::newRow("gain 400") << "Midi" << "Gain" << "400" << 400;
    QTest::newRow("gain beyond") << "Midi" << "Gain" << "401" << 100;
    QTest::newRow("player volume 0") << "Midi" << "PlayerVolume" << "0" << 0;
    QTest::newRow("player volume beyond") << "Midi" << "PlayerVolume" << "65536" << 65535;
    // This row tells a fallback from a clamp. Pulled to the nearest limit, -1 would become 0, but
    // the default 65535 is expected. The row with 65536 cannot show the difference, because there
    // the limit and the default are the same number.
    QTest::newRow("player volume negative") << "Midi" << "PlayerVolume" << "-1" << 65535;
}

void TestSettings::integerKeysFallBackToTheDefault()
{
    QFETCH(QString, Section);
    QFETCH(QString, Key);
    QFETCH(QString, Value);
    QFETCH(int, Expected);
    IniFile Ini;
    // These lines end in a bare LF, unlike the CR LF that the writer produces, so each row also
    // reads a file with Unix line ends.
    Ini.SetText("[" + Section.toStdString() + "]\n" + Key.toStdString() + "=" + Value.toStdString() + "\n");
    const PlayerSettings S = ReadPlayerSettings(Ini);
    // The map goes from a key's name to the field it fills, without the section, which works as
    // long as no two rows use the same key name in different sections. A row with a key that is
    // not listed here makes at() throw, so a new key needs an entry as well.
    const std::map<QString, int> Read = {
        {"Top", S.Top}, {"Left", S.Left}, {"Out", S.OutputPort}, {"Start", int(S.StartColor)},
        {"End", int(S.EndColor)}, {"FontSize", S.LyricFont.Size}, {"FontColor", int(S.LyricFont.Color)},
        {"PlayerVolume", S.PlayerVolume},
        {"Gain", S.Sound.GainPercent}};
    QCOMPARE(Read.at(Key), Expected);
}

void TestSettings::anUnknownAudioDriverIsAutomatic()
{
    // The driver's name is matched with its case, unlike the names of sections and keys:
    // "pulseaudio" is taken, "PulseAudio" is not. An unknown name becomes the empty string, which
    // means automatic, so a mistyped driver does not reach the sound settings.
    for (const auto& [Value, Expected] : std::vector<std::pair<std::string, std::string>>{
             {"pulseaudio", "pulseaudio"}, {"alsa", "alsa"}, {"oss", ""}, {"PulseAudio", ""}, {"", ""}}) {
        IniFile Ini;
        Ini.SetText("[Midi]\nAudioDriver=" + Value + "\n");
        QCOMPARE(ReadPlayerSettings(Ini).Sound.AudioDriver, Expected);
    }
}

void TestSettings::namesMatchWithoutCaseAndTheFirstDuplicateCounts()
{
    IniFile Ini;
    // The section name has blanks inside its brackets and the key has blanks around its equals
    // sign. Both have to be trimmed before the names are compared.
    Ini.SetText("[ position ]\nTOP = 7\ntop=8\n[Position]\nLeft=9\n");
    QCOMPARE(Ini.ReadInteger("Position", "Top", 0), 7);
    // Only the first section of a name is read, as Windows does.
    QCOMPARE(Ini.ReadInteger("Position", "Left", -1), -1);
    // Writing has to find the same line that reading found. It changes the first of the two
    // duplicates, keeps the file's own spelling TOP and drops the blanks around the sign. If it
    // changed top=8 instead, the next read would still give 7.
    Ini.WriteInteger("Position", "Top", 70);
    QCOMPARE(Ini.Text(), std::string("[ position ]\r\nTOP=70\r\ntop=8\r\n[Position]\r\nLeft=9\r\n"));
}

void TestSettings::valuesKeepTheirOuterBlanksAndQuotes()
{
    // Each value goes through the text into a second IniFile, so the writer's quoting and the
    // reader's unquoting have to cancel out. The hard ones are a lone quote and a value that is
    // already quoted: without an extra pair around it, "quoted" would lose its own quotes on
    // reading.
    for (const std::string Value : {" lead", "trail ", "\"quoted\"", "'single'", "\"", "a=b", "", "\t", "x\"y"}) {
        IniFile Ini;
        Ini.WriteString("Pfad", "Midi", Value);
        IniFile Again;
        Again.SetText(Ini.Text());
        // The default "?" is not among the values, so an empty value that was stored can be told
        // from a key that was not found.
        QCOMPARE(Again.ReadString("Pfad", "Midi", "?"), Value);
    }
    // Values written by hand lose the blanks and one pair of quotes around them.
    IniFile Hand;
    // The blanks go first, then one pair of matching quotes, double or single. The blank inside
    // "/a b.mid" is part of the value and stays.
    Hand.SetText("[Pfad]\nMidi =   \"/a b.mid\"  \nFont='Arial'\n");
    QCOMPARE(Hand.ReadString("Pfad", "Midi", ""), std::string("/a b.mid"));
    QCOMPARE(Hand.ReadString("Pfad", "Font", ""), std::string("Arial"));
}

void TestSettings::aLineBreakInAValueAddsNoLines()
{
    TempDir Dir;
    const SettingsFile File(Dir / SettingsFileName);
    PlayerSettings S;
    S.OutputPort = 2;
    // Written as it stands, this path would end its own line early and add a section header and a
    // key to the file.
    S.MidiFileName = "/songs/a\r\n[Midi]\r\nOut=7\nb.mid";
    File.SavePlayer(S);
    const PlayerSettings Back = File.LoadPlayer();
    QCOMPARE(Back.OutputPort, 2);
    QCOMPARE(Back.MidiFileName, std::string());
    // The two values read back cannot prove this alone. [Midi] is written before [Pfad], so an
    // added second [Midi] section would be ignored by the reader and Out would still be 2. The
    // search in the text shows that the line is not there at all.
    QCOMPARE(ReadAll(File.Path()).find("Out=7"), std::string::npos);
}

void TestSettings::foreignLinesAreKeptAndNewKeysJoinTheirSection()
{
    IniFile Ini;
    Ini.SetText("; written by hand\n[Position]\nTop=5\n\n[Other]\nkey=value\njunk line\n");
    Ini.WriteInteger("Position", "Left", 6);   // behind Top, before the blank line
    Ini.WriteInteger("Position", "Top", 50);   // in its place
    Ini.WriteBool("Start", "Auto", true);      // a new section at the end
    // Lines the program does not know, such as the comment, the blank line, the other section and
    // the junk, keep their place and their text. Their line ends change: the LF read in comes out
    // as CR LF.
    QCOMPARE(Ini.Text(), std::string("; written by hand\r\n[Position]\r\nTop=50\r\nLeft=6\r\n\r\n"
                                     "[Other]\r\nkey=value\r\njunk line\r\n[Start]\r\nAuto=1\r\n"));
    QVERIFY(Ini.SectionExists("other"));
    QVERIFY(Ini.ValueExists("Other", "KEY"));
    // A line without an equals sign is carried along as text but does not count as a key.
    QVERIFY(!Ini.ValueExists("Other", "junk line"));
}

void TestSettings::damagedOrForeignFilesGiveDefaults()
{
    TempDir Dir;
    const std::string Path = Dir / SettingsFileName;
    const SettingsFile File(Path);

    // Binary junk with zero bytes, broken section lines and a very long line: what
    // can be read is read, the rest gives defaults.
    const char Head[] = "\x00\x01\xFF[\n[Position\nTop=\x00" "5\n=7\n[]\n";
    // The length is passed because the bytes begin with a zero: built from the pointer alone, the
    // string would be empty. The 1 taken off is the terminator of the literal. The literal above
    // is split after \x00, since the 5 behind it is a hex digit and would otherwise become part of
    // the escape.
    std::string Junk(Head, sizeof Head - 1);
    Junk += std::string(300000, 'x') + "\n[Midi]\rOut=3\r[Songtext]\r\nFontSize=22";
    WriteAll(Path, Junk);
    PlayerSettings S = File.LoadPlayer();
    // The section header lacks its closing bracket and the value holds a zero byte, so the 5 must
    // not come through as a position.
    QCOMPARE(S.Top, 0);
    QCOMPARE(S.OutputPort, 3);       // lines ended by a lone CR
    QCOMPARE(S.LyricFont.Size, 22);  // no line end at the end of the file
    // Saving over it keeps the junk and puts the keys in.
    File.SavePlayer(Unusual());
    QVERIFY(File.LoadPlayer() == Unusual());

    // A folder, a pipe (no one writes: reading must not wait) and an oversized file.
    std::filesystem::remove(Path);
    std::filesystem::create_directory(Path);
    QVERIFY(File.LoadPlayer() == PlayerSettings{});
    std::filesystem::remove(Path);
    // Opening a pipe for reading normally blocks until someone opens it for writing. A reader that
    // did so would hang the test here and not fail it.
    QCOMPARE(::mkfifo(Path.c_str(), 0600), 0);
    QVERIFY(File.LoadPlayer() == PlayerSettings{});
    std::filesystem::remove(Path);
    WriteAll(Path, "[Position]\r\nTop=9\r\n" + std::string(5u << 20, ';'));
    // The file starts with a valid Top=9, but with over 5 MiB it is beyond the size limit and is
    // refused as a whole. Top has to be 0, not 9.
    QVERIFY(File.LoadPlayer() == PlayerSettings{});
}

void TestSettings::playerAndLyricWindowKeepEachOthersSections()
{
    TempDir Dir;
    const SettingsFile File(Dir / SettingsFileName);
    // The lyric window saves first, into a file that is not there yet, so its section ends up at
    // the head. The values -40 and 5000 may lie off the screen and still have to come back
    // unchanged: the file does not judge positions.
    File.SaveLyricForm({-40, 5000, 300, 700});
    File.SavePlayer(Unusual());
    QVERIFY(File.LoadLyricForm(665) == (LyricFormSettings{-40, 5000, 300, 700}));
    File.SaveLyricForm({1, 2, 3, 4});
    QVERIFY(File.LoadPlayer() == Unusual());
    QVERIFY(File.LoadLyricForm(665) == (LyricFormSettings{1, 2, 3, 4}));
    // With 0 as the last position, rfind() looks only at the start of the text, so this means
    // "begins with". The second save of the lyric window has to change its section where it stands
    // and not move it behind the player's.
    QVERIFY(ReadAll(File.Path()).rfind("[LyricForm]\r\nTop=1\r\nLeft=2\r\nHeight=3\r\nWidth=4\r\n", 0) == 0);
}

void TestSettings::lyricWindowAdapterReadsAndWritesItsSection()
{
    TempDir Dir;
    TLyricFormSettingsFile Place(Dir / SettingsFileName);
    QVERIFY(Place.Load(536) == (TLyricFormPlace{0, 0, 220, 536}));
    WriteAll(Place.Path(), "[LyricForm]\r\nTop=abc\r\nHeight=180\r\n");
    // Each field falls back by itself: Top=abc gives 0, the missing Left gives 0, Height is read
    // as 180, and the missing Width gives the 536 passed in. The file was written after Place was
    // made, so Load() has to read it anew and not use values from the first call.
    QVERIFY(Place.Load(536) == (TLyricFormPlace{0, 0, 180, 536}));
    Place.Save({10, 20, 30, 40});
    QVERIFY(Place.Load(536) == (TLyricFormPlace{10, 20, 30, 40}));
}

void TestSettings::songEncodingsGoToTheSongMemory()
{
    TempDir Dir;
    // A choice made before the memory kept them, in the settings file's section.
    WriteAll(Dir / SettingsFileName, "[LyricEncoding]\r\nSong1=windows-1251 /old.kar\r\nSong2=koi8-r /other.kar\r\n");
    SongMemory Memory(Dir / "memory.txt");
    // Place gets a pointer to Memory. Memory is declared first, so it is destroyed last and
    // outlives Place.
    TLyricFormSettingsFile Place(Dir / SettingsFileName, &Memory);
    // The memory is still empty, so this answer comes from the old section of the settings file.
    // An entry there is the encoding, a blank and the path of the song.
    QCOMPARE(Place.SongEncoding("/old.kar"), std::string("windows-1251"));

    Place.SaveSongEncoding("/new.kar", "shift_jis");
    QCOMPARE(Place.SongEncoding("/new.kar"), std::string("shift_jis"));
    // A second SongMemory on the same path sees only what is on the disk, so this proves that
    // SaveSongEncoding() also wrote the memory's file and did not just change the object.
    SongMemory Saved(Memory.Path());
    Saved.Load();
    QCOMPARE(Saved.LyricEncoding("/new.kar"), std::string("shift_jis"));
    QVERIFY(ReadAll(Dir / SettingsFileName).find("/new.kar") == std::string::npos);

    // A new choice for an old song replaces its entry in the section; "Automatic"
    // forgets it for good.
    Place.SaveSongEncoding("/old.kar", "utf-8");
    QCOMPARE(Place.SongEncoding("/old.kar"), std::string("utf-8"));
    // The old entry has to go, because the section is still asked for songs the memory does not
    // know. If it stayed, forgetting the song below would bring windows-1251 back instead of
    // automatic.
    QVERIFY(ReadAll(Dir / SettingsFileName).find("/old.kar") == std::string::npos);
    Place.SaveSongEncoding("/old.kar", "");
    QCOMPARE(Place.SongEncoding("/old.kar"), std::string());
    // Removing one entry must leave the others in the section: Song2 was not touched and is still
    // found there.
    QCOMPARE(Place.SongEncoding("/other.kar"), std::string("koi8-r"));
}

void TestSettings::lyricStageSectionKeepsItsValuesInsideTheirRanges()
{
    TempDir Dir;
    const SettingsFile File(Dir / SettingsFileName);
    QVERIFY(File.LoadLyricStage() == TLyricStageSettings{});
    File.SavePlayer(Unusual());
    TLyricStageSettings S;
    S.Background = 0x102030;
    S.Text = 0x00FFFF;
    S.Sung = 0xFF0000;
    S.Lines = 3;
    S.Screen = 2;
    S.OffsetMs = -130;
    S.SecondSung = 0x00FF00;
    S.Outline = false;
    S.PitchLane = false;
    S.Microphone = "alsa_input.usb-Singing_Mic-00.mono-fallback";
    File.SaveLyricStage(S);
    // The negative offset and the two false switches differ from what a missing key would give, so
    // they show that the keys are really read. The text check below pins the colors in decimal,
    // for example 0x102030 as 1056816.
    QVERIFY(File.LoadLyricStage() == S);
    QVERIFY(File.LoadPlayer() == Unusual());
    QVERIFY(ReadAll(File.Path()).find("[LyricStage]\r\nBackground=1056816\r\nText=65535\r\nSung=16711680\r\n"
                                      "Lines=3\r\nScreen=2\r\nOffset=-130\r\nSecondSung=65280\r\nOutline=0\r\n"
                                      "PitchLane=0\r\nMicrophone=alsa_input.usb-Singing_Mic-00.mono-fallback\r\n") !=
            std::string::npos);

    // A hand-edited file with values out of range, or not numbers at all.
    WriteAll(File.Path(), "[LyricStage]\r\nLines=7\r\nOffset=99999\r\nScreen=-1\r\nSung=$7FFFFFFF\r\nText=white\r\n");
    const TLyricStageSettings Read = File.LoadLyricStage();
    // Numbers out of range end at the nearest limit here, unlike the player's gain and font size,
    // which go back to their defaults: 7 lines become StageMaxLines, screen -1 becomes 0, and the
    // color $7FFFFFFF becomes 0xFFFFFF. Text that is no number, like "white", still gives the
    // default.
    QCOMPARE(Read.Lines, StageMaxLines);
    QCOMPARE(Read.OffsetMs, StageMaxOffsetMs);
    QCOMPARE(Read.Screen, 0);
    QCOMPARE(Read.Sung, 0xFFFFFFu);
    QCOMPARE(Read.Text, TLyricStageSettings{}.Text);
    QCOMPARE(Read.SecondSung, TLyricStageSettings{}.SecondSung);
    QVERIFY(Read.Outline);   // on unless the file turns it off
    QVERIFY(Read.PitchLane);
    QCOMPARE(Read.Microphone, std::string());   // off unless chosen
}

void TestSettings::aFailedWriteLeavesTheOldFile()
{
    TempDir Dir;
    const SettingsFile File(Dir / SettingsFileName);
    File.SavePlayer(Unusual());
    const std::string Before = ReadAll(File.Path());

    // The file size limit lets the new text be only partly written: the write
    // fails, and the old file is whole and alone in its folder.
    const int Result = InChild([&] {
        // By default SIGXFSZ ends the process when a write passes the file size limit. Ignored, it
        // lets the write return an error, which is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // Forty bytes are fewer than the first sections need. [Position], Top=0, Left=0 and [Midi]
        // with their line ends take 12 + 7 + 8 + 8 = 35 bytes, so the limit falls within the line
        // Out=0.
        const rlimit Limit{40, 40};
        ::setrlimit(RLIMIT_FSIZE, &Limit);
        try {
            File.SavePlayer(PlayerSettings{});
        } catch (const EReplaceFile& E) {
            return E.Message().rfind("Unable to write to " + File.Path() + ": ", 0) == 0 ? 0 : 2;
        }
        return 1;
    });
    QCOMPARE(Result, 0);
    QCOMPARE(ReadAll(File.Path()), Before);
    // The partly written text must not be left behind under another name either.
    QCOMPARE(Names(Dir.Path()), std::vector<std::string>{SettingsFileName});
}

void TestSettings::aLinkedSettingsFileStaysALink()
{
    TempDir Dir;
    std::filesystem::create_directory(Dir / "dotfiles");
    WriteAll(Dir / "dotfiles/settings.ini", "[Position]\r\nTop=1\r\n");
    std::filesystem::create_symlink(Dir / "dotfiles/settings.ini", Dir / SettingsFileName);
    const SettingsFile File(Dir / SettingsFileName);
    File.SavePlayer(Unusual());
    // Replacing a file by renaming a new one over it would turn the link into a plain file and
    // leave the linked one with its old values. Both checks are needed: the link is still a link,
    // and its target holds the new text.
    QVERIFY(std::filesystem::is_symlink(Dir / SettingsFileName));
    QVERIFY(SettingsFile(Dir / "dotfiles/settings.ini").LoadPlayer() == Unusual());
}

void TestSettings::settingsSitBesideTheProgramWhenItsFolderIsWritable()
{
    // Qt gives the folder without a slash at its end. The folders passed to ChooseSettingsPath()
    // carry one, because the file name is simply put behind them.
    const std::string Here = QCoreApplication::applicationDirPath().toStdString() + "/";
    QCOMPARE(ProgramDir(), Here);
    QCOMPARE(ProgramSettingsPath(), Here + SettingsFileName);
    QCOMPARE(ChooseSettingsPath(Here, "/nowhere/"), Here + SettingsFileName);
    // An empty program folder, for when it is not known, leads to the config folder and not to a
    // path relative to the current one.
    QCOMPARE(ChooseSettingsPath("", "/config/vendrel/"), std::string("/config/vendrel/") + SettingsFileName);
}

void TestSettings::readOnlyProgramFolderFallsBackToTheConfigFolder()
{
    // An installation folder the user cannot write: the settings go to the config
    // folder, which is made on the first save, and come back from there.
    TempDir Dir;
    ::chmod(Dir.Path().c_str(), 0755);
    const std::string Program = Dir / "bin/";
    const std::string Config = Dir / "home/.config/vendrel/";
    std::filesystem::create_directories(Program);
    std::filesystem::create_directories(Dir / "home");
    ::chmod(Program.c_str(), 0555);
    // File permissions do not stop root, so as root the child runs as "nobody". That user then has
    // to own the home folder, or it could not make .config in it.
    if (IsRoot())
        QCOMPARE(::chown((Dir / "home").c_str(), NobodyUid, NobodyGid), 0);

    const int Result = InChild(
        [&] {
            // The number returned tells which step failed: 1 is the choice of the folder, 2 the
            // save and the load, 3 the choice with the two folders swapped. The save has to make
            // both .config and vendrel, since only home exists.
            const std::string Path = ChooseSettingsPath(Program, Config);
            if (Path != Config + SettingsFileName)
                return 1;
            SettingsFile(Path).SavePlayer(Unusual());
            if (!(SettingsFile(Path).LoadPlayer() == Unusual()))
                return 2;
            // Where the user may write, the program's folder is the place.
            return ChooseSettingsPath(Config, Program) == Config + SettingsFileName ? 0 : 3;
        },
        IsRoot());
    QCOMPARE(Result, 0);
    QVERIFY(!Exists(Program + SettingsFileName));
    QVERIFY(Exists(Config + SettingsFileName));
}

void TestSettings::unreadableSettingsAreKeptAndNothingIsSaved_data()
{
    QTest::addColumn<bool>("NoPermission");   // else: longer than any settings file
    QTest::addColumn<QString>("Reason");
    QTest::newRow("no permission") << true << "Permission denied";
    QTest::newRow("over 4 MiB") << false << "File too large";
}

void TestSettings::unreadableSettingsAreKeptAndNothingIsSaved()
{
    // The file is there with the user's values, but this process cannot read it: it
    // starts with the defaults, and no save may replace the file with them.
    QFETCH(bool, NoPermission);
    QFETCH(QString, Reason);
    TempDir Dir;
    const std::string Path = Dir / SettingsFileName;
    SettingsFile(Path).SavePlayer(Unusual());
    if (!NoPermission)
        WriteAll(Path, ReadAll(Path) + std::string(5u << 20, ';'));
    // The text is read while the file is still readable, since the next steps may take that right
    // away from this very process.
    const std::string Before = ReadAll(Path);
    // As root, the file stays root's own (0600) and "nobody" tries, in a folder
    // anyone may write to: only the rule keeps the file, not the permissions.
    const bool AsNobody = NoPermission && IsRoot();
    // Replacing a file by a rename needs write permission for the folder, not for the file. In a
    // folder with mode 0777 "nobody" could therefore put a new file in the place of the unreadable
    // one, which is what must not happen.
    if (AsNobody) {
        ::chmod(Dir.Path().c_str(), 0777);
        ::chmod(Path.c_str(), 0600);
    } else if (NoPermission) {
        ::chmod(Path.c_str(), 0);
    }

    const int Result = InChild(
        [&] {
            const SettingsFile File(Path);
            if (!(File.LoadPlayer() == PlayerSettings{}))
                return 1;
            const std::string Problem = File.ReadProblem();
            if (Problem != "The settings file " + Path + " cannot be read (" + Reason.toStdString() +
                               "). The program starts with its default settings and saves none.")
                return 2;
            // Four savers write to different sections, and each of them has to hold back by
            // itself. The file is compared after all four, so one that still writes is enough to
            // fail the test.
            File.SavePlayer(Unusual());
            File.SaveLyricForm(LyricFormSettings{1, 2, 3, 4});
            File.SaveLyricStage(TLyricStageSettings{});
            File.SaveRegisterFileTypes(true);
            return 0;
        },
        AsNobody);
    QCOMPARE(Result, 0);
    ::chmod(Path.c_str(), 0600);
    QVERIFY(ReadAll(Path) == Before);
    QCOMPARE(Names(Dir.Path()), std::vector<std::string>{SettingsFileName});

    // A file that reads, and none at all, are no problem.
    TempDir Fine;
    QCOMPARE(SettingsFile(Fine / SettingsFileName).ReadProblem(), std::string());
    SettingsFile(Fine / SettingsFileName).SavePlayer(Unusual());
    QCOMPARE(SettingsFile(Fine / SettingsFileName).ReadProblem(), std::string());
}

void TestSettings::readOnlyProgramFolderCarriesItsSettingsOver_data()
{
    QTest::addColumn<bool>("ConfigCanBeMade");
    QTest::newRow("into the config folder") << true;
    QTest::newRow("config folder cannot be made") << false;
}

void TestSettings::readOnlyProgramFolderCarriesItsSettingsOver()
{
    // An installation that came with its settings, in a folder the user cannot
    // write: the values are read from there and carried into the user's own copy,
    // once; later starts keep what the user saved since.
    QFETCH(bool, ConfigCanBeMade);
    TempDir Dir;
    ::chmod(Dir.Path().c_str(), 0755);
    const std::string Program = Dir / "bin/";
    const std::string Config = Dir / "home/.config/vendrel/";
    std::filesystem::create_directories(Program);
    std::filesystem::create_directories(Dir / "home");
    // The installation's file has to be written before its folder is closed below, because a save
    // needs to write into that folder.
    SettingsFile(Program + SettingsFileName).SavePlayer(Unusual());
    ::chmod((Program + SettingsFileName).c_str(), 0644);
    ::chmod(Program.c_str(), 0555);
    if (!ConfigCanBeMade)
        ::chmod((Dir / "home").c_str(), 0555);
    else if (IsRoot())
        QCOMPARE(::chown((Dir / "home").c_str(), NobodyUid, NobodyGid), 0);

    const int Result = InChild(
        [&] {
            const std::string Path = ChooseSettingsPath(Program, Config);
            // Without a place for a copy, the program's own file is still chosen. It can be read
            // though not replaced, so the user gets the installed values and not the defaults.
            if (!ConfigCanBeMade)
                return Path == Program + SettingsFileName && SettingsFile(Path).LoadPlayer() == Unusual() ? 0 : 1;
            // Nothing has been saved to the config folder yet, so finding the values there means
            // that ChooseSettingsPath() itself made the copy.
            if (Path != Config + SettingsFileName || !(SettingsFile(Path).LoadPlayer() == Unusual()))
                return 2;
            PlayerSettings Mine = Unusual();
            Mine.Top = 7;
            SettingsFile(Path).SavePlayer(Mine);
            // The second choice stands for the next start. If it copied again, Top would be back
            // at 412 instead of 7.
            if (ChooseSettingsPath(Program, Config) != Path || !(SettingsFile(Path).LoadPlayer() == Mine))
                return 3;
            return 0;
        },
        IsRoot());
    QCOMPARE(Result, 0);
    QVERIFY(SettingsFile(Program + SettingsFileName).LoadPlayer() == Unusual());
    QCOMPARE(Exists(Config + SettingsFileName), ConfigCanBeMade);
}

void TestSettings::aLinkIsWrittenThroughOnlyToTheUsersOwnFile_data()
{
    QTest::addColumn<bool>("Dangling");       // the link's target is not there yet
    QTest::addColumn<bool>("OthersTarget");   // it belongs (or its folder) to another user
    QTest::newRow("own file") << false << false;
    QTest::newRow("another user's file") << false << true;
    QTest::newRow("not there, own folder") << true << false;
    QTest::newRow("not there, another user's folder") << true << true;
}

void TestSettings::aLinkIsWrittenThroughOnlyToTheUsersOwnFile()
{
    QFETCH(bool, Dangling);
    QFETCH(bool, OthersTarget);
    TempDir Dir;
    ::chmod(Dir.Path().c_str(), 0755);
    std::string Folder = Dir / "target";
    std::filesystem::create_directory(Folder);
    std::string Target = Folder + (Dangling ? "/not-there.ini" : "/settings.ini");
    if (!Dangling)
        WriteAll(Target, "[Position]\r\nTop=1\r\n");
    // Another user's: as root, nobody's file (or folder) that anyone may write, so
    // only the rule stands in the way; otherwise one of root's.
    if (OthersTarget && IsRoot()) {
        // For a link whose target is missing there is no file whose owner could be asked, so the
        // owner of the folder it would be made in decides.
        const std::string Owned = Dangling ? Folder : Target;
        QCOMPARE(::chown(Owned.c_str(), NobodyUid, NobodyGid), 0);
        ::chmod(Owned.c_str(), 0777);
    } else if (OthersTarget) {
        // Without root's rights no file can be given away, so paths that already belong to root
        // are used: a file that is there, or a name directly under the root folder that is not.
        Target = Dangling ? "/vendrel-settings-not-there.ini" : "/etc/passwd";
    }
    const std::string Before = ReadAll(Target);
    std::filesystem::create_symlink(Target, Dir / SettingsFileName);

    const SettingsFile File(Dir / SettingsFileName);
    std::string Error;
    try {
        File.SavePlayer(Unusual());
    } catch (const EReplaceFile& E) {
        Error = E.Message();
    }
    QVERIFY(std::filesystem::is_symlink(Dir / SettingsFileName));
    if (OthersTarget) {
        QCOMPARE(Error, "Unable to write to " + (Dir / SettingsFileName) + ": it links to " + Target +
                            ", which belongs to another user");
        // For a dangling link the refusal has to come before anything is made, so the target must
        // still be missing afterwards.
        QCOMPARE(Exists(Target), !Dangling);
        QCOMPARE(ReadAll(Target), Before);
    } else {
        QCOMPARE(Error, std::string());
        QVERIFY(SettingsFile(Target).LoadPlayer() == Unusual());
    }
}

void TestSettings::configFolderFollowsXdgConfigHome()
{
    // HOME is fixed for the whole test so that the fallback paths do not depend on who runs it.
    // The blocks below end the life of each XDG_CONFIG_HOME value before the next one is set.
    ScopedEnv Home("HOME", "/home/anna");
    {
        ScopedEnv Xdg("XDG_CONFIG_HOME", "/xdg/config");
        QCOMPARE(UserConfigDir(), std::string("/xdg/config/vendrel/"));
    }
    {
        ScopedEnv Xdg("XDG_CONFIG_HOME", "relative/config");   // not absolute: ignored
        QCOMPARE(UserConfigDir(), std::string("/home/anna/.config/vendrel/"));
    }
    ScopedEnv Xdg("XDG_CONFIG_HOME", std::nullopt);
    QCOMPARE(UserConfigDir(), std::string("/home/anna/.config/vendrel/"));
}

void TestSettings::onlyAPortableCopyKeepsItsSettingsBesideIt_data()
{
    // Folders under the test's home ("~") are made, writable, before the choice.
    QTest::addColumn<QString>("Folder");
    QTest::addColumn<bool>("Marker");     // a vendrel.portable file beside the program
    QTest::addColumn<bool>("Portable");
    QTest::newRow("~/.local/bin") << "~/.local/bin" << false << false;
    QTest::newRow("~/.local/bin/ with a slash") << "~/.local/bin/" << false << false;
    QTest::newRow("~/bin") << "~/bin" << false << false;
    QTest::newRow("~/.local/games") << "~/.local/games" << false << false;
    // The marker file outweighs the folder: the same ~/.local/bin that counts as installed in the
    // first row is portable here.
    QTest::newRow("~/.local/bin with the marker") << "~/.local/bin" << true << true;
    // The path looks like any other folder under home, so it has to be resolved to the folder it
    // leads to before it is compared.
    QTest::newRow("a link to ~/.local/bin") << "~/link-to-bin" << false << false;
    QTest::newRow("an unpacked copy") << "~/Apps/vendrel-0.1" << false << true;
    QTest::newRow("a build folder") << "~/src/vendrel/build/release/app" << false << true;
    // Just the folders for programs count as installed ones, not the folders above them.
    QTest::newRow("~/.local, not its bin") << "~/.local" << false << true;
    QTest::newRow("/usr/bin") << "/usr/bin" << false << false;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << false << false;
    QTest::newRow("/bin") << "/bin" << false << false;
    QTest::newRow("/usr/sbin") << "/usr/sbin" << false << false;
    QTest::newRow("/usr/games") << "/usr/games" << false << false;
    QTest::newRow("/usr/local/games") << "/usr/local/games" << false << false;
    QTest::newRow("/usr/bin/.. /bin spelt oddly") << "/usr/lib/../bin" << false << false;
    QTest::newRow("/opt/vendrel") << "/opt/vendrel" << false << true;
}

void TestSettings::onlyAPortableCopyKeepsItsSettingsBesideIt()
{
    QFETCH(QString, Folder);
    QFETCH(bool, Marker);
    QFETCH(bool, Portable);
    TempDir Home;
    // ChooseSettingsPath() is given no home folder, unlike IsPortableFolder(), so the variable has
    // to name the test's home for both to judge by the same one.
    ScopedEnv HomeVar("HOME", Home.Path());
    std::string Program = Folder.toStdString();
    const bool Ours = Program.front() == '~';
    if (Ours) {
        // The tilde is cut off and the rest is put behind the test's home, so "~/bin" becomes that
        // folder plus "/bin".
        Program = Home.Path() + Program.substr(1);
        // This folder is made for each row under home, because the row with the link needs its
        // target. The link has to be made before the create_directories() below, which would
        // otherwise put a real folder in its place. With the link there, it finds a folder and
        // makes nothing.
        std::filesystem::create_directories(Home / ".local/bin");
        if (Folder == "~/link-to-bin")
            std::filesystem::create_directory_symlink(Home / ".local/bin", Program);
        std::filesystem::create_directories(Program);
        if (Marker)
            WriteAll(WithTrailingSlash(Program) + PortableMarkerFileName, "");
    }
    QCOMPARE(IsPortableFolder(Program, Home.Path()), Portable);
    if (!Ours)
        return;   // a system folder is not ours to write into
    // The second half checks that the choice of the path follows the verdict: all these folders
    // are writable, so a config path can come only from the rule about installed programs.
    const std::string Config = Home / ".config/vendrel/";
    QCOMPARE(ChooseSettingsPath(WithTrailingSlash(Program), Config),
             (Portable ? WithTrailingSlash(Program) : Config) + SettingsFileName);
}

void TestSettings::installedProgramsFolderGivesItsOldSettingsToTheConfigFolder()
{
    // An earlier version saved into the writable ~/.local/bin: those settings are
    // read and carried into the config folder, once; later saves go there.
    TempDir Home;
    ScopedEnv HomeVar("HOME", Home.Path());
    const std::string Program = Home / ".local/bin/";
    const std::string Config = Home / ".config/vendrel/";
    std::filesystem::create_directories(Program);
    SettingsFile(Program + SettingsFileName).SavePlayer(Unusual());
    const std::string Path = ChooseSettingsPath(Program, Config);
    QCOMPARE(Path, Config + SettingsFileName);
    QVERIFY(SettingsFile(Path).LoadPlayer() == Unusual());
    PlayerSettings Mine = Unusual();
    Mine.Top = 7;
    SettingsFile(Path).SavePlayer(Mine);
    // Both files exist now. The config folder's file has to win and stay as it is, or the old
    // Top=412 would replace the saved 7.
    QCOMPARE(ChooseSettingsPath(Program, Config), Path);
    QVERIFY(SettingsFile(Path).LoadPlayer() == Mine);
    // The old settings are copied, not moved, and a later save does not reach them.
    QVERIFY(SettingsFile(Program + SettingsFileName).LoadPlayer() == Unusual());
}

void TestSettings::aBuildFolderIsKnownByItsCMakeCache()
{
    TempDir Dir;
    std::filesystem::create_directories(Dir / "build/release/app");
    std::filesystem::create_directories(Dir / "a/b/c/d/e");
    WriteAll(Dir / "build/release/CMakeCache.txt", "");
    WriteAll(Dir / "a/CMakeCache.txt", "");
    QVERIFY(InBuildTree(Dir / "build/release/app"));
    QVERIFY(InBuildTree(Dir / "build/release/app/"));
    QVERIFY(InBuildTree(Dir / "build/release"));
    // The search climbs from the folder towards the root, but not without end. From a/b/c/d the
    // cache in a is three steps up and is found; from a/b/c/d/e it is four steps up and no longer
    // counts.
    QVERIFY(InBuildTree(Dir / "a/b/c/d"));
    QVERIFY(!InBuildTree(Dir / "a/b/c/d/e"));   // too far below
    // The cache lies below this folder, in release, and the search does not go down.
    QVERIFY(!InBuildTree(Dir / "build"));
    QVERIFY(!InBuildTree(""));
    // The key's default follows it; a value in the file wins.
    IniFile Ini;
    // The second argument is the default for RegisterFileTypes, used here because the file is
    // empty. The value true written next has to win over the same false.
    QCOMPARE(ReadPlayerSettings(Ini, false).RegisterFileTypes, false);
    Ini.WriteBool("Start", "RegisterFileTypes", true);
    QCOMPARE(ReadPlayerSettings(Ini, false).RegisterFileTypes, true);
}

// The guiless main makes a QCoreApplication, so the tests run without a display and
// applicationDirPath() has its answer.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_Settings.moc"
