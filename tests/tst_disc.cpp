// A Video CD read raw, on real disc images: vcdimager masters a BIN/CUE image (2352-byte raw
// sectors, the streams in Mode 2 Form 2) from MPEG-1 fixtures, and libcdio opens the .cue as it
// opens a drive. What only a real drive shows (its own checks of each sector, its refusal of a
// 2048-byte read, a tray opened while it reads) is not here.
#include "TestSupport.h"

#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "media/DiscSectorReader.h"
#include "media/DiscStreamProtocol.h"
#include "media/MediaPlayer.h"
#include "media/MpvLibrary.h"
#include "player/Form1.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace TestSupport;

namespace {

constexpr int RawBytes = 2352;
constexpr int Payload = DiscSectorReader::PayloadBytes;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The 2324-byte packs of vcd.dat, a stream as a Video CD holds it behind a RIFF "CDXA" header.
QByteArray packsOfVcdDat()
{
    const QByteArray riff = readAll(fixture(QStringLiteral("vcd.dat")));
    QByteArray packs;
    for (qsizetype at = 44; at + RawBytes <= riff.size(); at += RawBytes)
        packs += riff.mid(at + 24, Payload);
    return packs;
}

// The same CD-ROM error code a drive checks, to mend a sector the test rewrites on purpose.
uint32_t errorCode(const char* bytes, int count)
{
    uint32_t e = 0;
    for (int i = 0; i < count; ++i) {
        e ^= uint8_t(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            e = (e >> 1) ^ ((e & 1) ? 0xd8018001u : 0);
    }
    return e;
}

// A Video CD image of two streams: AVSEQ01.DAT, 20 s (to seek in), and AVSEQ02.DAT, 1 s. And a
// folder standing for its mount, listing MPEGAV/AVSEQ0N.DAT as Linux does, whose files hold no
// stream: what plays can only have come off the image's sectors.
struct VideoCdImage {
    QTemporaryDir dir;
    QString cue, bin, mountPoint;
    QByteArray streams[2];
    // The names as the mount lists them: a plain ISO 9660 disc's in lower case on Linux.
    QString folder = QStringLiteral("MPEGAV"), names[2] = {"AVSEQ01.DAT", "AVSEQ02.DAT"};

    void listInLowerCase()
    {
        folder = folder.toLower();
        for (QString& name : names)
            name = name.toLower();
    }
    QString listed(int stream) const { return mountPoint + '/' + folder + '/' + names[stream]; }

    bool make()
    {
        streams[0] = readAll(fixture(QStringLiteral("vcd-long.mpg")));
        streams[1] = packsOfVcdDat();
        cue = dir.filePath(QStringLiteral("videocd.cue"));
        bin = dir.filePath(QStringLiteral("videocd.bin"));
        for (int i = 0; i < 2; ++i) {
            QFile stream(dir.filePath(QStringLiteral("stream%1.mpg").arg(i + 1)));
            if (!stream.open(QIODevice::WriteOnly) || stream.write(streams[i]) != streams[i].size())
                return false;
        }
        QProcess vcdimager;
        vcdimager.setWorkingDirectory(dir.path());
        vcdimager.start(QStringLiteral("vcdimager"),
                        {"-t", "vcd2", "-c", cue, "-b", bin, "stream1.mpg", "stream2.mpg"});
        if (!vcdimager.waitForFinished(60000) || vcdimager.exitCode() != 0)
            return false;
        mountPoint = dir.filePath(QStringLiteral("mnt"));
        for (int i = 0; i < 2; ++i)
            makeFile(listed(i), QByteArray(4096, '\xee'));
        return true;
    }

    // Where stream `track` (1, 2) lies in the .bin: its sectors that carry MPEG data.
    QList<qsizetype> streamSectors(int track) const
    {
        const QByteArray image = readAll(bin);
        QList<qsizetype> sectors;
        for (qsizetype at = 0; at + RawBytes <= image.size(); at += RawBytes) {
            if (image[at + 15] == 2 && image[at + 16] == track && (image[at + 18] & 0x0e))
                sectors.append(at / RawBytes);
        }
        return sectors;
    }

    QByteArray device() const { return QFile::encodeName(cue); }
};

QByteArray readStream(DiscSectorReader& reader)
{
    QByteArray all;
    char chunk[5000]; // not a whole number of sectors: reads end inside them
    int64_t got = 0;
    while ((got = reader.read(chunk, sizeof chunk)) > 0)
        all.append(chunk, got);
    return got < 0 ? QByteArray("(failed)") : all;
}

} // namespace

class TestDisc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readerReturnsTheStreamsPackets_data();
    void readerReturnsTheStreamsPackets();
    void readerSeeks();
    void damagedImages_data();
    void damagedImages();
    void protocolOpensOnlyTheNamesTheWindowSet();
    void discTakenOutWhileReadingFailsTheFile();
    void discFailingPartWayEndsTheFileAsAFailure();
    void playVcdPlaysTheDiscNextAndForward_data();
    void playVcdPlaysTheDiscNextAndForward();
    void formatWhitelistHoldsOnTheDisc();
};

void TestDisc::readerReturnsTheStreamsPackets_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("stream");
    // As Linux lists a plain ISO 9660 name (lower case, no version), as the disc has it.
    QTest::newRow("lower case") << QByteArray("/mpegav/avseq01.dat") << 0;
    QTest::newRow("as on the disc") << QByteArray("/MPEGAV/AVSEQ01.DAT;1") << 0;
    QTest::newRow("upper case, no version") << QByteArray("/MPEGAV/AVSEQ02.DAT") << 1;
}

void TestDisc::readerReturnsTheStreamsPackets()
{
    QFETCH(QByteArray, path);
    QFETCH(int, stream);
    VideoCdImage image;
    QVERIFY(image.make());
    DiscSectorReader::Refusal refusal;
    auto reader = DiscSectorReader::open(image.device(), path, &refusal);
    QVERIFY(reader);
    // Exactly the packs vcdimager was given (and vcdxrip would rip): the track's empty
    // sectors before and after the stream are left out.
    QCOMPARE(reader->size(), image.streams[stream].size());
    QVERIFY(readStream(*reader) == image.streams[stream]);
    QCOMPARE(reader->skippedSectors(), 0);
    QVERIFY(!reader->failed());
}

void TestDisc::readerSeeks()
{
    VideoCdImage image;
    QVERIFY(image.make());
    DiscSectorReader::Refusal refusal;
    auto reader = DiscSectorReader::open(image.device(), "/MPEGAV/AVSEQ02.DAT", &refusal);
    QVERIFY(reader);
    const QByteArray& source = image.streams[1];
    for (const qsizetype at : {qsizetype(5 * Payload + 17), source.size() - 100, qsizetype(3)}) {
        QVERIFY(reader->seek(at));
        char bytes[3000];
        const int64_t got = reader->read(bytes, sizeof bytes);
        QCOMPARE(got, std::min<int64_t>(sizeof bytes, source.size() - at));
        QVERIFY(QByteArray(bytes, got) == source.mid(at, got));
    }
    QVERIFY(!reader->seek(source.size() + 1));
    QVERIFY(!reader->seek(-1));
}

void TestDisc::damagedImages_data()
{
    // How the image is damaged: a byte offset into one of stream 2's sectors (-1: none), or a
    // cut of the .bin at that sector, or a .cue that names another file.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("skipped"); // sectors skipped while reading it all
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("refusal"); // DiscSectorReader::Refusal when it does not open
    const int none = int(DiscSectorReader::Refusal::None);
    QTest::newRow("sync broken") << "byte" << 5 << true << 1 << false << none;
    QTest::newRow("header's address wrong") << "byte" << 14 << true << 1 << false << none;
    QTest::newRow("header's mode wrong") << "byte" << 15 << true << 1 << false << none;
    QTest::newRow("subheader's copies disagree") << "byte" << 18 << true << 1 << false << none;
    QTest::newRow("payload changed under its error code")
        << "byte" << 1000 << true << 1 << false << none;
    QTest::newRow(".bin cut short inside the stream") << "cut" << 0 << true << 0 << true << none;
    QTest::newRow("the image the cue names is missing")
        << "cue" << 0 << false << 0 << false << int(DiscSectorReader::Refusal::NoDisc);
    QTest::newRow("file system overwritten")
        << "iso" << 0 << false << 0 << false << int(DiscSectorReader::Refusal::NotOnDisc);
}

void TestDisc::damagedImages()
{
    QFETCH(QString, damage);
    QFETCH(int, offset);
    QFETCH(bool, opens);
    QFETCH(int, skipped);
    QFETCH(bool, fails);
    QFETCH(int, refusal);
    VideoCdImage image;
    QVERIFY(image.make());
    QByteArray bin = readAll(image.bin);
    const QList<qsizetype> sectors = image.streamSectors(2);
    QVERIFY(sectors.size() > 40);
    const qsizetype damaged = sectors[sectors.size() / 2];
    QByteArray expected = image.streams[1];
    if (damage == "byte") {
        bin[damaged * RawBytes + offset] = char(bin[damaged * RawBytes + offset] ^ 0x5a);
        expected.replace(sectors.size() / 2 * Payload, Payload, QByteArray(Payload, '\0'));
    } else if (damage == "cut") {
        bin.truncate(damaged * RawBytes + 1000);
    } else if (damage == "iso") {
        bin.replace(16 * RawBytes, 4 * RawBytes, QByteArray(4 * RawBytes, '\0'));
    }
    if (damage == "cue") // (libcdio would also try the .bin named as the .cue is)
        QVERIFY(QFile::remove(image.bin));
    else
        writeAll(image.bin, bin);

    DiscSectorReader::Refusal why;
    auto reader = DiscSectorReader::open(image.device(), "/MPEGAV/AVSEQ02.DAT", &why);
    QCOMPARE(bool(reader), opens);
    if (!reader) {
        QCOMPARE(int(why), refusal);
        return;
    }
    const QByteArray read = readStream(*reader);
    QCOMPARE(reader->failed(), fails);
    if (fails) {
        QCOMPARE(read, QByteArray("(failed)"));
        return;
    }
    // The bad sector reads as zeros, the rest exactly.
    QCOMPARE(reader->skippedSectors(), skipped);
    QVERIFY(read == expected);
}

namespace {
// The protocol's open callback, as the engine would be given it.
mpv_stream_cb_open_ro_fn registeredOpen = nullptr;
void* registeredWith = nullptr;
int captureOpen(mpv_handle*, const char* protocol, void* self, mpv_stream_cb_open_ro_fn open)
{
    if (QByteArray(protocol) != "tembro-disc")
        return MPV_ERROR_INVALID_PARAMETER;
    registeredOpen = open;
    registeredWith = self;
    return 0;
}
int openUrl(const QByteArray& url, mpv_stream_cb_info* info)
{
    QByteArray text = url;
    return registeredOpen(registeredWith, text.data(), info);
}
} // namespace

void TestDisc::protocolOpensOnlyTheNamesTheWindowSet()
{
    VideoCdImage image;
    QVERIFY(image.make());
    MpvLibrary api;
    api.streamCbAddRo = &captureOpen;
    DiscStreamProtocol protocol;
    QVERIFY(protocol.registerWith(api, nullptr));
    protocol.setDiscs({{image.mountPoint, image.cue}});
    const QString name = image.listed(1);

    // Names on other volumes open as before; a name on the disc gets its loadfile's number.
    QVERIFY(!protocol.urlFor(fixture("tone.dat"), 7));
    const std::optional<QByteArray> url = protocol.urlFor(name, 8);
    QCOMPARE(url, QByteArray("tembro-disc://8"));

    mpv_stream_cb_info info{};
    for (const QByteArray& other : {QByteArray("tembro-disc://7"), QByteArray("tembro-disc://9"),
                                    QByteArray("tembro-disc://"), QByteArray("tembro-disc://8x"),
                                    QByteArray("tembro-disc:///etc/passwd")})
        QCOMPARE(openUrl(other, &info), int(MPV_ERROR_LOADING_FAILED));
    QCOMPARE(openUrl(*url, &info), 0);
    QCOMPARE(info.size_fn(info.cookie), image.streams[1].size());
    QCOMPARE(info.seek_fn(info.cookie, 0), 0);
    QByteArray read(image.streams[1].size(), '\0');
    QCOMPARE(info.read_fn(info.cookie, read.data(), read.size()), read.size());
    QVERIFY(read == image.streams[1]);
    QCOMPARE(info.read_fn(info.cookie, read.data(), read.size()), 0); // the end
    info.close_fn(info.cookie);

    // The name has become something else than the regular file listed.
    QFile::remove(name);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
    QCOMPARE(openUrl(*url, &info), int(MPV_ERROR_LOADING_FAILED));
}

void TestDisc::discTakenOutWhileReadingFailsTheFile()
{
    VideoCdImage image;
    QVERIFY(image.make());
    MpvLibrary api;
    api.streamCbAddRo = &captureOpen;
    DiscStreamProtocol protocol;
    QVERIFY(protocol.registerWith(api, nullptr));
    protocol.setDiscs({{image.mountPoint, image.cue}});
    const std::optional<QByteArray> url =
        protocol.urlFor(image.listed(1), 3);
    QVERIFY(url);
    protocol.replied(3, 41); // mpv's entry 41
    mpv_stream_cb_info info{};
    QCOMPARE(openUrl(*url, &info), 0);
    char bytes[10 * Payload];
    QCOMPARE(info.read_fn(info.cookie, bytes, sizeof bytes), int64_t(sizeof bytes));
    // Out goes the disc: every sector from here on fails.
    QFile bin(image.bin);
    QVERIFY(bin.resize(0));
    int64_t got = 0;
    while ((got = info.read_fn(info.cookie, bytes, sizeof bytes)) > 0) {
    }
    QCOMPARE(got, -1);
    info.close_fn(info.cookie);
    QVERIFY(protocol.endedInFailure(41));
    QVERIFY(!protocol.endedInFailure(41)); // told once
}

void TestDisc::discFailingPartWayEndsTheFileAsAFailure()
{
    // The disc cannot be read past the middle of the stream (taken out, or cut short): mpv
    // plays what it read, tells an ordinary end, and the player tells a failure.
    VideoCdImage image;
    QVERIFY(image.make());
    const QList<qsizetype> sectors = image.streamSectors(1);
    QVERIFY(sectors.size() > 10);
    QFile bin(image.bin);
    QVERIFY(bin.resize(sectors[sectors.size() / 2] * RawBytes));
    // Timed, so that what was read plays (untimed, mpv would tell that nothing played).
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}, {"speed", "4"}});
    MediaPlayer player;
    player.setDiscs({{image.mountPoint, image.cue}});
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.setFileName(image.listed(0));
    QVERIFY(waitForPlayback(player)); // the first half plays
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 15000);
    QCOMPARE(ends.first().at(0).toInt(), 1); // a failure, not the file's end
    useFastEngine();
}

void TestDisc::playVcdPlaysTheDiscNextAndForward_data()
{
    QTest::addColumn<bool>("lowerCase");
    QTest::newRow("names in lower case, as Linux lists a plain ISO 9660 disc") << true;
    QTest::newRow("names in upper case") << false;
}

void TestDisc::playVcdPlaysTheDiscNextAndForward()
{
    QFETCH(bool, lowerCase);
    VideoCdImage image;
    if (lowerCase)
        image.listInLowerCase();
    QVERIFY(image.make());
    QTemporaryDir disk;
    FixedVolumeSource volumes(
        {{disk.path(), QString(), Volume::Kind::Root},
         {image.mountPoint, QStringLiteral("VIDEOCD"), Volume::Kind::Optical, image.cue}});
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // real time: 20 s to seek in
    Form1 form(volumes);
    showActive(form);
    MediaPlayer& player = *form.MediaPlayer1;
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);

    QTest::mouseClick(form.Command1, Qt::LeftButton); // Play VCD
    QCOMPARE(player.FileName(), image.listed(0));
    QVERIFY(waitForPlayback(player));
    // The 20 s stream off the image's sectors (the file the mount lists holds no stream).
    QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 19 && player.duration() < 21, 15000);

    // Paused, so that a slow machine cannot bring the stream so near its end that 15 s more
    // would end it.
    player.togglePause();
    QTRY_VERIFY(player.isPaused());
    QSignalSpy landed(&player, &MediaPlayer::seekCompleted);
    QTest::mouseClick(form.Command8, Qt::LeftButton); // Forward, 15 s
    QVERIFY(landed.wait(15000));
    QVERIFY2(landed.last().at(0).toDouble() >= 14.9, qPrintable(landed.last().at(0).toString()));

    QTest::mouseClick(form.Command5, Qt::LeftButton); // Next
    QCOMPARE(player.FileName(), image.listed(1));
    QVERIFY(waitForPlayback(player));
    QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 0.5 && player.duration() < 1.5, 15000);
    QCOMPARE(form.File1->selectedIndex(), 1);
    QCOMPARE(ends.count(), 0);
    form.MediaPlayer1->stop();
    useFastEngine();
}

void TestDisc::formatWhitelistHoldsOnTheDisc()
{
    // Matroska in the stream's sectors: FFmpeg's demuxers may read only the playlist's formats,
    // from a disc too.
    VideoCdImage image;
    QVERIFY(image.make());
    QByteArray bin = readAll(image.bin);
    const QByteArray matroska = readAll(fixture("tone.mkv"));
    const QList<qsizetype> sectors = image.streamSectors(2);
    for (int i = 0; i < sectors.size(); ++i) {
        char* sector = bin.data() + sectors[i] * RawBytes;
        const QByteArray payload = matroska.mid(i * Payload, Payload).leftJustified(Payload, '\0');
        std::memcpy(sector + 24, payload.constData(), Payload);
        const uint32_t code = errorCode(sector + 16, 8 + Payload);
        for (int b = 0; b < 4; ++b)
            sector[24 + Payload + b] = char(code >> (8 * b));
    }
    writeAll(image.bin, bin);

    useFastEngine();
    MediaPlayer player;
    player.setDiscs({{image.mountPoint, image.cue}});
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.setFileName(image.listed(0)); // untouched: it plays
    QVERIFY(waitForPlayback(player));
    player.setFileName(image.listed(1));
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 15000);
    QCOMPARE(ends.first().at(0).toInt(), 1); // could not be played
}

QTEST_MAIN(TestDisc)
#include "tst_disc.moc"
