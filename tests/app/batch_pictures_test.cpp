// Batch mode's pictures and video: each is the view of the frame it was taken after, drawn from
// the same stars the run saved, at the size asked for.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sstream>

#include "app/batch.h"
#include "files/snapshot.h"
#include "views/render.h"

using namespace galaxy;

namespace {

int Batch(std::vector<std::string> args) {
  args.insert(args.begin(), "--batch");
  std::ostringstream out, err;
  const int status = RunBatch(args, out, err);
  if (status != 0) qWarning("%s", err.str().c_str());
  return status;
}

// The stars a snapshot holds, as Open State would put them in the table.
std::unique_ptr<StarTable> Loaded(const std::string& name) {
  const Result<Snapshot> load = LoadSnapshot(name, PipePolicy::Refuse);
  auto t = std::make_unique<StarTable>();
  if (!load.has_value()) return t;
  PutStars(*load, *t);
  return t;
}

// The file as Qt's reader decodes it against the picture drawn again, pixel by pixel.
bool SamePixels(const QImage& a, const Raster& b) {
  if (a.width() != b.Width() || a.height() != b.Height()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

int VideoFrames(const QString& name) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames", "-of", "csv=p=0", name});
  if (!probe.waitForFinished(60000)) return -1;
  return probe.readAllStandardOutput().trimmed().toInt();
}

}  // namespace

class BatchPicturesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(dir_->path()));
  }

  void thePictureIsThePlanViewOfTheSavedStars() {
    QCOMPARE(Batch({"--frames", "10", "--stars", "300", "--seed", "6", "--save", "run.txt",
                    "--save-every", "5", "--picture", "p.png", "--pictures-every", "5"}),
             0);
    RunState run;  // as batch mode leaves it: zoom 1000 around the origin
    for (const auto& [picture, snapshot] : {std::pair{"p.png", "run.txt"},
                                            std::pair{"p-00000005.png", "run-00000005.txt"},
                                            std::pair{"p-00000010.png", "run-00000010.txt"}}) {
      const QImage got(picture);
      QCOMPARE(got.size(), QSize(DefaultPictureSide, DefaultPictureSide));
      QVERIFY(SamePixels(got, RenderPicture(PictureView::Plan, *Loaded(snapshot), run,
                                            DefaultPictureSide)));
    }
    QVERIFY(!QFile::exists("p-00000001.png"));
  }

  void sizeAndPerspectiveAsAsked() {
    QCOMPARE(Batch({"--frames", "3", "--stars", "200", "--seed", "2", "--save", "run.txt",
                    "--picture", "q.png", "--picture-size", "300", "--view", "perspective"}),
             0);
    const QImage got("q.png");
    QCOMPARE(got.size(), QSize(300, 300));
    QVERIFY(SamePixels(got, RenderPicture(PictureView::Perspective, *Loaded("run.txt"), RunState{}, 300)));
    QVERIFY(!SamePixels(got, RenderPicture(PictureView::Plan, *Loaded("run.txt"), RunState{}, 300)));
  }

  void aVideoHasAFrameForEveryFrameOrEveryF() {
    QCOMPARE(Batch({"--frames", "30", "--stars", "100", "--seed", "1", "--video", "v.mkv",
                    "--picture-size", "120"}),
             0);
    QCOMPARE(VideoFrames("v.mkv"), 30);
    QCOMPARE(Batch({"--frames", "30", "--stars", "100", "--seed", "1", "--video", "w.mp4",
                    "--pictures-every", "10"}),
             0);
    QCOMPARE(VideoFrames("w.mp4"), 3);
  }

  void aFailedPictureLeavesTheVideosCadence() {
    QVERIFY(QDir().mkdir("pic-00000002.png"));  // the first numbered picture cannot be written
    std::ostringstream out, err;
    QCOMPARE(RunBatch({"--batch", "--frames", "6", "--stars", "20", "--seed", "1", "--picture",
                       "pic.png", "--pictures-every", "2", "--video", "v.mkv", "--picture-size", "64"},
                      out, err),
             1);
    QVERIFY(err.str().find("pic-00000002.png") != std::string::npos);
    QCOMPARE(VideoFrames("v.mkv"), 3);
    QVERIFY(QFile::exists("pic.png"));  // the last picture is still made
  }
};

QTEST_GUILESS_MAIN(BatchPicturesTest)
#include "batch_pictures_test.moc"
