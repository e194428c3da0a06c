#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Watches the progress dialogs that come up while it lives: what each one showed, and a hook run
// each time one shows, to act while the long run it follows is under way.
class ProgressWatcher : public QObject {
public:
    struct Shown {
        QString label;
        int steps;
        bool modal;
    };

    explicit ProgressWatcher(std::function<void()> onShow = {});
    ~ProgressWatcher() override;

    std::vector<Shown> shown;
    QStringList labels() const;
    bool allModal() const;
    // Whether any progress dialog is on screen now.
    static bool anyVisible();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onShow;
};
