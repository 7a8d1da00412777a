#pragma once
// Automatic gridding: one box per subarray, from the two recordings and the
// nominal geometry of the grid record (the document's), found through edge
// profiles of the layout, element-line searches and comb fits.

#include <string>
#include <vector>

#include "imageanalysis/duroviv/Grid.h"

namespace duroviv {

// The gridding intensities: channel 1 (I1) or 2 (I2) above 1000 as it is,
// else mixed with the other channel.
int GridIntensity1(int x, int y);
int GridIntensity2(int x, int y);

std::vector<int> RowProfile(int y0, int h, int x0, int w);
std::vector<int> ColumnProfile(int x0, int w, int y0, int h);
void MedianFilter1D(double* a, int n, int half);
void MinFilter1D(double* a, int n, int half);
void MaxFilter1D(double* a, int n, int half);

// side 0 top, 1 left, 2 bottom, 4 right; 0 when no edge was found.
int FindArrayEdge(int step, int d, int side, int half);
struct Corner {
  int x = 0, y = 0;
};
Corner EstimateArrayCorner(int& code);
// The first element column (or row) at or after (x, y); 0 none, -1 when the
// strips it reads leave the image.
int FindElementLineStart(int x, int y, int extent, int lineCount, bool byColumns);
// 0 fitted and confirmed, 2 fitted only, 1 failed.
int FitElementComb(const std::vector<int>& profile, int elements, int windows, double& first, double& last);
// The sum of the two comb fits' codes; 100 for a negative corner.
int FitSubarrayBox(int x, int y, int windows, double& top, double& bottom, double& left, double& right);

int AutogridFromPoint(int x, int y, int& code);
int Autogrid();
std::string AutogridMessage(int code);
int GridListChanged(const std::vector<GridBox>& grids, const std::vector<GridBox>& reference);

// The folder of the gridding log below a root folder: its server part for
// a network root, the root itself otherwise, then Arrabel/Automation/Duroviv.
std::string GriddingLogFolder(const std::string& rootFolder);
// Appends the reason ("Autogrid failed.\t" when failed, else "Manually
// re-gridded.\t"), the data source and the slide to the gridding log;
// false after "Can not save grid into the duroviv.log".
bool LogGridding(bool failed, const std::string& rootFolder, const std::string& dataSource, const std::string& slide);

}  // namespace duroviv
