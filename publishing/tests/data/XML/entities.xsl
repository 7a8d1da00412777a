<?xml version="1.0"?>
<!DOCTYPE xsl:stylesheet [
  <!ENTITY sep " &#8212; ">
  <!ENTITY title "Slides&sep;published">
]>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/publication">
    <list title="&title;">
      <xsl:for-each select="slide"><slide label="{@barcode}&sep;{@name}">&title;&sep;<xsl:value-of select="@name"/></slide></xsl:for-each>
    </list>
  </xsl:template>
</xsl:stylesheet>
