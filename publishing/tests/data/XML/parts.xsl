<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="slide"><item><xsl:value-of select="@barcode"/>: <xsl:value-of select="@name"/></item></xsl:template>
</xsl:stylesheet>
