#pragma once

#include <QWidget>

class frmTransaction : public QWidget {
    Q_OBJECT
public:
    explicit frmTransaction(QWidget *parent = nullptr);
    // The window's load handler: runs once, when the window is first shown.
    void Form_Load();
};
