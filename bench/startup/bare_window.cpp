// The baseline: a QApplication that opens one window and reports its first frame.
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class Window final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF7, 0xF8, 0xFB));
        if (!m_reported) {
            m_reported = true;
            std::fprintf(stderr, "[APP] first frame\n");
            std::fflush(stderr);
        }
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.resize(848, 640);
    window.show();
    return QApplication::exec();
}
