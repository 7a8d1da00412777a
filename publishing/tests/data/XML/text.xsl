<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:template match="/publication">
    <xsl:value-of select="note/@text"/><xsl:text>|</xsl:text><xsl:value-of select="note/@place"/><xsl:text>&#10;</xsl:text>
    <xsl:for-each select="slide"><xsl:value-of select="@barcode"/><xsl:text>&#9;</xsl:text><xsl:value-of select="@name"/><xsl:text>&#10;</xsl:text></xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
