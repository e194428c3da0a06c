#pragma once

#include <QWidget>

class frmDeposits : public QWidget {
    Q_OBJECT
public:
    explicit frmDeposits(QWidget *parent = nullptr);
    // The window's load handler: runs once, when the window is first shown.
    void Form_Load();
};
