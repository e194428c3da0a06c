#pragma once

#include <QWidget>

class frmWithdrawal : public QWidget {
    Q_OBJECT
public:
    explicit frmWithdrawal(QWidget *parent = nullptr);
    // The window's load handler: runs once, when the window is first shown.
    void Form_Load();
};
