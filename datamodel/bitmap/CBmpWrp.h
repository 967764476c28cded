// A packed device-independent bitmap in one heap block: the 40-byte header,
// the colour table, then the pixel rows bottom-up. CreateBitmap's block is
// released with free(). Members trust the header; a block from outside is
// checked with IsWellFormed first. No locks; one thread at a time.
#pragma once

#include "verdigobitmap_export.h"

#include "compat/win/WinGdiTypes.h"

struct VERDIGOBITMAP_EXPORT CBmpWrp
{
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1]; // the colour table continues past the declared end

    CBmpWrp();
    CBmpWrp& operator=(const CBmpWrp& other);

    int GetWidth() const { return bmiHeader.biWidth; }
    int GetHeight() const { return bmiHeader.biHeight; }
    int GetBitPerPixel() const { return bmiHeader.biBitCount; }
    int GetColors() const;
    int GetWidthBytes() const;
    int GetImageSize() const;
    int GetPaletteSize() const { return 4 * GetColors(); }
    int GetSize() const;
    BYTE* GetImageBits();
    const BYTE* GetImageBits() const;
    RGBQUAD* GetPalette();

    static CBmpWrp* CreateBitmap(int width, int height, int bitsPerPixel, const RGBQUAD* palette, int colourCount);
    bool SetPalette(const RGBQUAD* palette, int count);
    COLORREF GetPixel(int x, int y) const;
    bool SetPixel(int x, int y, int index);
    // Writes a .bmp file (path in UTF-8) through a temporary file renamed
    // over it; false when it cannot be written whole, and then a file that
    // was there before is left as it was.
    bool Save(const char* path) const;

    // True when length bytes at block hold a header this class can read (40
    // bytes, 1 to 32 bits per pixel, a colour table of at most 256 entries)
    // and every byte that GetSize and the pixel rows cover.
    static bool IsWellFormed(const void* block, int length);
};
