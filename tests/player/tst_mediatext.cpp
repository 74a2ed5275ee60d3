#include "mediatext.h"
#include "testenvironment.h"

#include <QTemporaryDir>
#include <QUrl>

#include <phonon/MediaSource>

using MetaData = QMultiMap<QString, QString>;
Q_DECLARE_METATYPE(MetaData)

// The information screen's and labels' texts, for lengths and tags that real
// test media cannot cheaply have.
class MediaTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void timeText_data();
    void timeText();
    void bufferText();
    void cutKeepsThirtyCharacters();
    void titleKeepsAtMost256Characters_data();
    void titleKeepsAtMost256Characters();
    void infoText_data();
    void infoText();

private:
    QTemporaryDir dir;
    QString songFile;
    static Phonon::MediaSource fileSource(const QString &name);
};

void MediaTextTest::initTestCase()
{
    songFile = dir.filePath(QStringLiteral("song.ogg"));
    QFile file(songFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Made the way the player makes sources of local files.
Phonon::MediaSource MediaTextTest::fileSource(const QString &name)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return Phonon::MediaSource(name);
    QT_WARNING_POP
}

void MediaTextTest::timeText_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("text");
    QTest::newRow("minutes") << qint64(5000) << qint64(125000) << "0:05 / 2:05";
    QTest::newRow("hour long shows hours in both") << qint64(65000) << qint64(3725000) << "0:01:05 / 1:02:05";
    QTest::newRow("just under an hour") << qint64(3599999) << qint64(3599999) << "59:59 / 59:59";
    QTest::newRow("unknown length") << qint64(5000) << qint64(0) << "0:05";
    QTest::newRow("nothing") << qint64(0) << qint64(0) << "";
    QTest::newRow("length reported as -1 after stop") << qint64(0) << qint64(-1) << "";
    QTest::newRow("milliseconds truncate") << qint64(1999) << qint64(61999) << "0:01 / 1:01";
    QTest::newRow("a day keeps its hours") << qint64(90061000) << qint64(93784000) << "25:01:01 / 26:03:04";
    QTest::newRow("beyond 60 hours does not wrap") << qint64(0) << qint64(61 * 3600000LL) << "0:00:00 / 61:00:00";
    QTest::newRow("beyond 32-bit milliseconds") << qint64(0) << qint64(600 * 3600000LL) << "0:00:00 / 600:00:00";
}

void MediaTextTest::timeText()
{
    QFETCH(qint64, position);
    QFETCH(qint64, length);
    QFETCH(QString, text);
    QCOMPARE(MediaText::timeText(position, length), text);
}

void MediaTextTest::bufferText()
{
    QCOMPARE(MediaText::bufferText(100), QString());
    QCOMPARE(MediaText::bufferText(0), QStringLiteral("(0%)"));
    QCOMPARE(MediaText::bufferText(42), QStringLiteral("(42%)"));
    QCOMPARE(MediaText::bufferText(99), QStringLiteral("(99%)"));
}

void MediaTextTest::cutKeepsThirtyCharacters()
{
    const QString thirty(30, QLatin1Char('t'));
    QCOMPARE(MediaText::cut(thirty), thirty);
    QCOMPARE(MediaText::cut(thirty + QLatin1Char('x')), thirty + QStringLiteral("..."));
    QCOMPARE(MediaText::cut(QString()), QString());
}

void MediaTextTest::titleKeepsAtMost256Characters_data()
{
    const QString ellipsis(QChar(0x2026));
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // outside the Basic Multilingual Plane
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("256 kept") << QString(256, 'a') << QString(256, 'a');
    QTest::newRow("257 cut") << QString(257, 'a') << QString(255, 'a') + ellipsis;
    QTest::newRow("17 MB cut") << QString(17 << 20, 'a') << QString(255, 'a') + ellipsis;
    QTest::newRow("no half character") << QString(254, 'a') + clef + QString(10, 'b') << QString(254, 'a') + ellipsis;
    QTest::newRow("empty") << QString() << QString();
    // As a location: the text after its last "/", never a password.
    QTest::newRow("location") << "http://127.0.0.1:1/media/copper-skies.ogg?x=1"
                              << "copper-skies.ogg?x=1";
    QTest::newRow("location without a path") << "http://alice:secret@127.0.0.1:1"
                                             << "127.0.0.1:1";
    QTest::newRow("location with a password") << "http://alice:secret@127.0.0.1:1/song.ogg"
                                              << "song.ogg";
}

void MediaTextTest::titleKeepsAtMost256Characters()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    if (text.startsWith(QLatin1String("http")))
        QCOMPARE(MediaText::locationTitle(text), title);
    else
        QCOMPARE(MediaText::title(text), title);
}

void MediaTextTest::infoText_data()
{
    using Meta = MetaData;
    const QString font = QStringLiteral("<font color=#ffeeaa>");
    const QString long31 = QStringLiteral("abcdefghijklmnopqrstuvwxyz01234");
    QTest::addColumn<Meta>("meta");
    QTest::addColumn<QUrl>("source");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    const QUrl file = QUrl::fromLocalFile(songFile);
    const QUrl url(QStringLiteral("http://127.0.0.1:1/media/a-rather-long-name-of-a-song.ogg"));

    QTest::newRow("title artist bitrate")
        << Meta{{"TITLE", "My Song"}, {"ARTIST", "The Band"}, {"BITRATE", "192000"}} << file << QString()
        << "Title: " + font + "My Song<br></font>Artist:  " + font + "The Band</font><br>Bitrate:  " + font
               + "192kbit</font>";
    QTest::newRow("no title names the file") << Meta{{"ARTIST", "The Band"}} << file << QString()
                                             << "File: " + font + "song.ogg</font>Artist:  " + font + "The Band</font>";
    QTest::newRow("no title names the url, cut")
        << Meta{} << url << QString() << "Url: " + font + "http://127.0.0.1:1/media/a-rat...</font>";
    QTest::newRow("no user name or password") << Meta{} << QUrl(QStringLiteral("http://alice:secret@127.0.0.1:1/a.ogg"))
                                              << QString() << "Url: " + font + "http://127.0.0.1:1/a.ogg</font>";
    QTest::newRow("long title and artist are cut")
        << Meta{{"TITLE", long31}, {"ARTIST", long31}} << file << QString()
        << "Title: " + font + long31.left(30) + "...<br></font>Artist:  " + font + long31.left(30) + "...</font>";
    QTest::newRow("bitrate under a thousand")
        << Meta{{"TITLE", "T"}, {"BITRATE", "999"}} << file << QString()
        << "Title: " + font + "T<br></font><br>Bitrate:  " + font + "0kbit</font>";
    QTest::newRow("bitrate not a number")
        << Meta{{"TITLE", "T"}, {"BITRATE", "fast"}} << file << QString() << "Title: " + font + "T<br></font>";
    QTest::newRow("message last") << Meta{{"TITLE", "T"}} << file << QStringLiteral("Broken")
                                  << "Title: " + font + "T<br></font><br>Message:  " + font + "Broken</font>";
    QTest::newRow("nothing at all") << Meta{} << QUrl() << QString() << QString();
    // Tags and messages are the media's and the back end's words, never markup.
    QTest::newRow("markup in tags and message is text")
        << Meta{{"TITLE", "<img src=x>"}, {"ARTIST", "Tom & <b>Jerry</b>"}} << file << QStringLiteral("<h1>Gone</h1>")
        << "Title: " + font + "&lt;img src=x&gt;<br></font>Artist:  " + font
               + "Tom &amp; &lt;b&gt;Jerry&lt;/b&gt;</font>" + "<br>Message:  " + font
               + "&lt;h1&gt;Gone&lt;/h1&gt;</font>";
    QTest::newRow("source name is cut, then escaped")
        << Meta{} << QUrl(QStringLiteral("http://127.0.0.1:1/?x=&&&&&&&&&&")) << QString()
        << "Url: " + font + "http://127.0.0.1:1/?x=" + QString("&amp;").repeated(8) + "...</font>";
}

void MediaTextTest::infoText()
{
    QFETCH(MetaData, meta);
    QFETCH(QUrl, source);
    QFETCH(QString, message);
    QFETCH(QString, text);
    Phonon::MediaSource media;
    if (source.isLocalFile())
        media = fileSource(source.toLocalFile());
    else if (!source.isEmpty())
        media = Phonon::MediaSource(source);
    QCOMPARE(MediaText::infoText(meta, media, message), text);
}

MELODRIFT_TEST_MAIN(MediaTextTest)
#include "tst_mediatext.moc"
