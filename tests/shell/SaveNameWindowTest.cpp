// The save dialogs' answers on the real window: a name typed without the right extension gets it,
// and a file already there under the extended name is asked about first.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "PlayingWindowFixture.h"
#include "ThemeClass/ThemeStatic.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveNameWindowTest : public PlayingWindowTest {
 protected:
  // Types the name into the dialog's name field in the folder, as a user would, and presses Save.
  static void SaveAs(QFileDialog* d, const fs::path& path) {
    d->setDirectory(QString::fromStdString(path.parent_path().string()));
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path.filename().string()));
    static_cast<QDialog*>(d)->accept();
  }
  // Answers the next replace question with Yes or No; `asked` counts the questions.
  void AnswerReplace(bool yes, int& asked) {
    auto* timer = new QTimer();
    watches_.emplace_back(timer);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, yes, &asked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || box->objectName() != "ReplaceQuestion") return;
      timer->stop();
      timer->deleteLater();
      ++asked;
      box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    timer->start();
  }
  static QString Notice(CVelaPlayerDlg2& dlg) { return dlg.GetThemeStatic(IDC_STATIC_NOTICE)->GetCaption(); }
};

TEST_F(SaveNameWindowTest, CapturesAndSectionsGetTheirExtensionAndATakenNameIsAskedAbout) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string clip = CopyClip("NOML/NOML0005_20240501_101830_f.mp4", "card/NOML/NOML0005_20240501_101830_f.mp4");
  ASSERT_TRUE(Play(dlg, clip));
  const fs::path out = dir_ / "out";
  fs::create_directories(out);

  // Captures: "+" and a name of another kind both end in ".jpg"; one typed right stays as it is.
  for (const char* typed : {"+", "shot.png", "Right.JPG"}) {
    WithFileDialog([&] { dlg.OnBnClickedBtnCapture(); }, [&](QFileDialog* d) { SaveAs(d, out / typed); });
    QApplication::processEvents();
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"+.jpg", "Right.JPG", "shot.png.jpg"}));

  // A section typed as "trip.movim" is saved as "trip.movim.mov"; that name taken, the user is asked.
  fs::create_directories(out / "sections");
  const fs::path taken = out / "sections" / "trip.movim.mov";
  std::ofstream(taken) << "older";
  int asked = 0;
  AnswerReplace(false, asked);
  WithFileDialog([&] { dlg.SaveSectionDialog(); }, [&](QFileDialog* d) { SaveAs(d, out / "sections" / "trip.movim"); });
  EXPECT_TRUE(WaitFor([&] { return asked == 1; }));
  QTest::qWait(300);
  EXPECT_EQ(ReadAll(taken), "older");  // kept: nothing was saved
  EXPECT_FALSE(fs::exists(out / "sections" / "trip.movim"));
  AnswerReplace(true, asked);
  WithFileDialog([&] { dlg.SaveSectionDialog(); }, [&](QFileDialog* d) { SaveAs(d, out / "sections" / "trip.movim"); });
  ASSERT_TRUE(WaitFor([&] { return Notice(dlg) == "Section saved"; }, 30000)) << Notice(dlg).toStdString();
  EXPECT_EQ(asked, 2);
  EXPECT_GT(fs::file_size(taken), 1000u);  // the section replaced the older file
  EXPECT_FALSE(fs::exists(out / "sections" / "trip.movim"));
}

}  // namespace
