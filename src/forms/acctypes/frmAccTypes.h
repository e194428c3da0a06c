#pragma once

#include <QWidget>

class frmAccTypes : public QWidget {
    Q_OBJECT
public:
    explicit frmAccTypes(QWidget *parent = nullptr);
    // The window's load handler: runs once, when the window is first shown.
    void Form_Load();
};
