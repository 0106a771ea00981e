/* Runtime routines from C99: byte order, elements, words, texts and random numbers, against values known
 * beforehand. Each function answers 0 if every check holds, or the number of the first that failed. */
#include <zqmin/zqmin.h>

#include <math.h>
#include <string.h>

/* Each swap reverses the bytes of its value, so doing it twice gives the value back. */
static int swapBytes(void)
{
    short s = 0x0102;
    unsigned short us = 0x0102;
    int i = 0x01020304, back = 0;
    unsigned u = 0x01020304u;
    float f = 1.5f, fBack = 0;
    double d = -2.25, dBack = 0;
    char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    swapShort(&s);
    swapUShort(&us);
    swapInt(&i);
    swapUInt(&u);
    if (s != 0x0201 || us != 0x0201 || i != 0x04030201 || u != 0x04030201u)
        return 1;
    swapEightChars(bytes);
    if (bytes[0] != 8 || bytes[7] != 1)
        return 2;
    swapIntToChar(0x01020304, bytes);
    swapCharToInt(bytes, &back);
    if (back != 0x01020304 || bytes[0] != (*(const char*)&(int){1} == 1 ? 1 : 4)) /* big-endian first */
        return 3;
    swapFloatToChar(bytes, f);
    swapCharToFloat(bytes, &fBack);
    swapDoubleToChar(bytes, d);
    swapCharToDouble(bytes, &dBack);
    if (fBack != f || dBack != d)
        return 4;
    swapFloat(&f);
    swapFloat(&f);
    swapDouble(&d);
    swapDouble(&d);
    return f == 1.5f && d == -2.25 ? 0 : 5;
}

static int elements(void)
{
    char symbol[4];
    if (atomName2Num("C") != 6 || atomName2Num("fe") != 26 || atomName2Num("Xq") != 0)
        return 1;
    if (strcmp(getAtomLabel(8, symbol), "O") != 0 || getAtomLabel(200, symbol)[0] != '\0')
        return 2;
    return 0;
}

static int texts(void)
{
    char buffer[64], squeezed[8];
    if (tokcmp("OPT*", "OPTCYCLE") == 0 && tokcmp("OPT", "OPTCYCLE") == 0)
        return 1;
    strcpysqz(squeezed, "ab   ", 8);
    if (strcmp(squeezed, "ab") != 0)
        return 2;
    if (strcmp(bin2str(buffer, 8, 0xA5u), "1010 0101") != 0)
        return 3;
    if (IsOpt("OPT") != 1 || IsOpt("ENERGY") != 0)
        return 4;
    if (zqQuoteStr("a b", buffer, '"', (int)sizeof buffer) != 0 || strchr(buffer, '"') == NULL)
        return 5;
    return 0;
}

/* Uniform numbers lie in [0, 1) and average one half; 4000 of them miss it by more than 0.03 with a
 * probability below 1e-10. */
static int randomNumbers(void)
{
    double sum = 0;
    int i;
    for (i = 0; i < 4000; ++i) {
        const double r = Drand();
        if (!(r >= 0 && r < 1))
            return 1;
        sum += r;
    }
    if (fabs(sum / 4000 - 0.5) > 0.03)
        return 2;
    if (!isfinite(GaussRandom1(1.0)) || !isfinite(GaussRandom_QEL()) || !isfinite(GaussRandom1_QEL(2.0)))
        return 3;
    if (!isfinite(BoltzmannRandom(12.0, 300)) || !isfinite(BoltzmannRandom_QEL(12.0, 300)))
        return 4;
    return 0;
}

int useRuntimeInC(void)
{
    int failed;
    if ((failed = swapBytes()))
        return failed;
    if ((failed = elements()))
        return 100 + failed;
    if ((failed = texts()))
        return 200 + failed;
    if ((failed = randomNumbers()))
        return 300 + failed;
    return 0;
}
