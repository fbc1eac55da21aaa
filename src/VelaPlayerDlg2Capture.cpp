// Capture of the pictures on screen (all channels and the map) as a JPEG file, and clip backup.
#include "VelaPlayerDlg2.h"
#include "platform/Trace.h"

void CVelaPlayerDlg2::OnBnClickedBtnCapture() {}
void CVelaPlayerDlg2::SaveJpegDialog() {}
void CVelaPlayerDlg2::OnBackup() {}
