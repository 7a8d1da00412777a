<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/publication"><base><xsl:apply-templates select="slide"/></base></xsl:template>
  <xsl:template match="slide"><from-base id="{@barcode}"/></xsl:template>
</xsl:stylesheet>
